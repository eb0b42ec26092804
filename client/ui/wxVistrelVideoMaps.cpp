// The embedded mode's side of the front end: pictures go to the renderer's
// video maps, which are released before the engine shuts down.

#include "client/ui/wxVistrel.h"
#include "client/videomaps/VideoMap.h"

namespace {

constexpr int kCameraStop = 2;
// Time for the camera to stop delivering before the local map is released.
constexpr std::chrono::milliseconds kCameraStopPause{360};

}  // namespace

void wxVistrel::PushVideoFrameToMap(const ImageUnit& frame, bool remote) {
  VideoMap* map = remote ? remoteMap_.get() : localMap_.get();
  if (map != nullptr) map->WriteFrameToMap(remote, frame.data_buffer, frame.width, frame.height, MainLogPath());
}

// The renderer takes 24-bit pictures.
void wxVistrel::PushRemotePictureToMap(const I420View& picture) {
  embeddedRemote_.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  if (!I420ToBGR24(picture, embeddedRemote_.data())) return;
  ImageUnit frame;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.data_buffer = embeddedRemote_.data();  // lent: the map copies it
  PushVideoFrameToMap(frame, true);
}

bool wxVistrel::IsRemoteVideoMapOpen() const { return remoteMap_ && remoteMap_->IsOpen(); }

void wxVistrel::Shutdown() {
  if (localMap_) {
    if (localMap_->IsOpen()) {
      PostCameraCommand(kCameraStop, "");
      Time().Pause(kCameraStopPause);
    }
    localMap_->Release(Time());
  }
  if (remoteMap_) remoteMap_->Release(Time());
  OrvikCommon::Shutdown();
}
