// The encoder feed: camera frames of a running call, lent by the camera, wait
// in the encoder queue; each manager pass that sends audio encodes the newest frame, when
// the audio engine leaves a sync token, into the outgoing video batch. Each
// picture goes to the encoder with its time (EncoderTimeStamps.h).

#include <cstdlib>
#include <cstring>

#include "agent/bundles/MediaBundles.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/MallocBytes.h"
#include "media/audio/AudioInOutStreamManager.h"
#include "media/video/VideoCodecHolder.h"

namespace {

constexpr size_t kFramePacketHeaderBytes = 4;

void WriteBE16(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

}  // namespace

void OrvikCommon::DeliverFrameToEncoder(SharedCameraFrame frame) {
  if (!frame || !session_->sendVideo) {
    encoderQueue_.RequestClear();
    return;
  }
  session_->statistics[SessionRecord::VideoCapturedCounter] += 1;
  encoderQueue_.Append(std::move(frame));
}

void OrvikCommon::FlushEncoderQueue() {
  encoderQueue_.TakeNewest(newestFrame_);
  if (newestFrame_)
    EncodeVideoFrame(newestFrame_->pixels.data(), newestFrame_->width, newestFrame_->height,
                     newestFrame_->captureMs);
}

void OrvikCommon::EncodeVideoFrame(const uint8_t* pixels, int width, int height, int64_t captureMs) {
  if (pixels == nullptr || !session_->sendVideo) return;
  auto& statistics = session_->statistics;
  statistics[SessionRecord::VideoOutProdSyncerRounds] += 1;
  const uint32_t audioTimestamp = audio_->GetAudioTimestamp();
  statistics[SessionRecord::VideoSourceTimeStamp] = audioTimestamp;
  if (audioTimestamp > statistics[SessionRecord::VideoSourceTimeBase])
    statistics[SessionRecord::VideoSourceTimeBase] = audioTimestamp;
  if (!audio_->PopVideoSyncToken()) {
    statistics[SessionRecord::VideoExtraCounter] += 1;
    return;
  }
  if (!VideoCodecHolder::IsSupportedSize(width, height)) return;
  const int64_t timeStampMs = encoderTimeStamps_.Stamp(captureMs, Time().SteadyMs());
  if (keyFrames_.TakeDue(Time().SteadyMs())) ForceKeyFrame();
  int bytes = 0;
  bool keyFrame = false;
  if (EncodeStampedPicture(pixels, width, height, timeStampMs, &bytes, &keyFrame))
    QueueEncodedVideoFrame(encoderOutput_.get(), bytes, keyFrame, width, height);
}

bool OrvikCommon::EncodeStampedPicture(const uint8_t* pixels, int width, int height, int64_t timeStampMs,
                                       int* bytes, bool* keyFrame) {
  std::lock_guard<std::mutex> lock(encoderLock_);
  return codecHolder_->EncodeRGB24(pixels, width, height, timeStampMs, encoderOutput_.get(), kEncoderOutputBytes,
                                   bytes, keyFrame);
}

void OrvikCommon::ForceKeyFrame() {
  std::lock_guard<std::mutex> lock(encoderLock_);
  codecHolder_->ForceKeyFrame();
}

int OrvikCommon::EncoderBitRate() {
  std::lock_guard<std::mutex> lock(encoderLock_);
  return codecHolder_->BitRate();
}

void OrvikCommon::QueueEncodedVideoFrame(const uint8_t* data, int length, bool keyFrame, int width, int height) {
  session_->statistics[SessionRecord::VideoEncCounter] += 1;
  const size_t packetBytes = kFramePacketHeaderBytes + static_cast<size_t>(length);
  MallocBytes packet(static_cast<uint8_t*>(std::malloc(packetBytes)));
  if (!packet) return;
  WriteBE16(packet.get(), width);
  WriteBE16(packet.get() + 2, height);
  std::memcpy(packet.get() + kFramePacketHeaderBytes, data, static_cast<size_t>(length));
  job_unit_context record;
  record.data_buffer = packet.get();
  record.length = static_cast<uint32_t>(packetBytes);
  record.datatype = keyFrame ? kKeyFrameDatatype : kOtherFrameDatatype;
  record.group_timestamp = session_->statistics[SessionRecord::VideoSourceTimeBase];
  try {
    outgoingVideoBatch_.push_back(record);
    packet.release();
  } catch (...) {
  }
}
