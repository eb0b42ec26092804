#pragma once
// The camera source that the controller's camera thread drives with start
// and stop commands. Frames are 24-bit (B, G, R in memory) and reach the
// frame callback on the source's capture thread as (0, frame information,
// pixels, user data). The pixels are those of the frame that the information
// lends: a callback that keeps the frame may read them as long as it keeps
// it, and no others are valid after the call.
//
// The source is chosen by the VISTREL_CAMERA setting (CameraSourceChoice.h),
// and the noise on its test pattern by VISTREL_SYNTHETIC_CAMERA_NOISE, when
// Init runs; Init opens no device, so a machine without a camera starts
// normally. A device opens at a start and closes at a stop.
//
// Init, Control, Release and SetAlertHook run on one thread (the camera
// thread); once a stop returns, no callback runs.

#include <cstdint>
#include <memory>
#include <string>

#include "media/video/CameraFrameSource.h"

// The description passed with every frame, rewritten for each frame.
struct CameraFrameInfo {
  int64_t size = 0;  // width x height x 3
  int32_t width = 0;
  int32_t height = 0;
  SharedCameraFrame frame;  // the frame whose pixels the callback gets
};

using CameraFrameCallback = int (*)(int status, const CameraFrameInfo* info, const uint8_t* pixels, void* userData);
// Shows a set-up failure to the user (the controller gives one that shows an
// alert with "OK" on the main thread); called on the thread of the start.
using CameraAlertHook = void (*)(const std::string& text, void* context);

class VideoSourceManagerBase {
 public:
  virtual ~VideoSourceManagerBase() = default;
  virtual bool Init(const std::string& logPath) = 0;
  virtual int Control(int command, const char* deviceName, int quality, int flag, CameraFrameCallback callback,
                      void* userData) = 0;
  virtual void Release() = 0;
};

class MACVideoSourceManager : public VideoSourceManagerBase {
 public:
  static constexpr int kStartCommand = 1;
  static constexpr int kStopCommand = 2;

  MACVideoSourceManager();
  // A manager of the given source, which Init keeps in place of the
  // setting's (a test's camera).
  explicit MACVideoSourceManager(std::unique_ptr<CameraFrameSource> source);
  ~MACVideoSourceManager() override;

  // Makes the source that the setting names, unless one was given; true.
  bool Init(const std::string& logPath) override;
  // Command 1 stores the callback and its user data and starts capture (a
  // start while capturing restarts it): 0, or -1 when capture cannot start,
  // after the alert hook has shown why where the failure deserves it. Command
  // 2 stops capture. Other commands do nothing. Device name, quality and flag
  // are not used.
  int Control(int command, const char* deviceName, int quality, int flag, CameraFrameCallback callback,
              void* userData) override;
  // Stops capture: the camera thread calls it when it ends.
  void Release() override;
  void SetAlertHook(CameraAlertHook hook, void* context);
  // After a start that gave 0: whether a stand-in captures because the
  // camera itself could not start.
  bool CapturesStandIn() const { return source_ != nullptr && source_->StandsIn(); }

  // Fills the frame information and calls the frame callback when there is
  // one with user data; the information lends the frame only during the
  // call. Returns 0.
  static int OnFrame(SharedCameraFrame frame, MACVideoSourceManager* manager);

 private:
  int Start(CameraFrameCallback callback, void* userData);
  void Stop();

  CameraFrameCallback callback_ = nullptr;  // written only while no capture runs
  void* userData_ = nullptr;
  std::string logPath_;
  std::unique_ptr<CameraFrameSource> source_;
  bool sourceGiven_ = false;
  CameraFrameInfo frameInfo_;  // capture thread only
  CameraAlertHook alertHook_ = nullptr;
  void* alertContext_ = nullptr;
};
