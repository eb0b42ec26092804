#pragma once
// For the video path's tests: a prepared controller whose audio engine takes
// the test's chunks as if captured, so that each audio packet leaves one
// video sync token and moves the audio clock on by 60 ms; synthetic camera
// frames; and the video units that a peer's media queue would hold.

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "media/audio/AudioInOutStreamManager.h"
#include "media/video/CameraFramePool.h"
#include "media/video/I420Picture.h"
#include "media/video/MACVideoSourceManager.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/media/video/TestFramePackets.h"

class CapturingAudioEngine : public AudioInOutStreamManager {
 public:
  void SetRecording(bool on) { recording_.store(on); }
};

class VideoController : public OrvikCommon {
 public:
  using OrvikCommon::FlushEncoderQueue;
  using OrvikCommon::NotePartnerMedia;
  using OrvikCommon::OnIncomingMediaPacket;
  using OrvikCommon::UpdateCallState;
  using OrvikCommon::outgoingVideoBatch_;

  std::unique_ptr<AudioInOutStreamManager> MakeAudioEngine() override {
    auto engine = std::make_unique<CapturingAudioEngine>();
    engine_ = engine.get();
    return engine;
  }

  // Opens the engine's codec with no sound server behind it.
  void PrepareAudio() {
    PointSoundAtMissingServer();
    engine_->InitAlloc(MainLogPath());
    engine_->SetRecording(true);
  }
  // One captured chunk: one audio packet (dropped here), one sync token.
  void MakeAudioPacket() {
    std::vector<int16_t> samples(AudioInOutStreamManager::kChunkSamples, 0);
    AudioChunk chunk{samples.data(), 960, 960};
    AudioInOutStreamManager::OnCapturedChunk(chunk, samples.data(), 480, engine_);
    std::list<job_unit_context> packets;
    engine_->TakeOutgoingPackets(packets);
    for (job_unit_context& packet : packets) std::free(packet.data_buffer);
  }
  void SetEmbed(bool embed) { embed_ = embed; }
  // The call state's device starts fail here without a sound server: the
  // test's chunks count as captured again.
  void ResumeCapture() { engine_->SetRecording(true); }

  // A frame as the camera source hands it over, lent from the test's pool,
  // taken a camera's frame period after the one before; the frame lent.
  SharedCameraFrame Capture(const Bytes& pixels, int width, int height) {
    return CaptureAt(pixels, width, height, lastCaptureMs_ + kCameraPeriodMs);
  }
  // The same, taken at `captureMs` on the capture clock.
  SharedCameraFrame CaptureAt(const Bytes& pixels, int width, int height, int64_t captureMs) {
    lastCaptureMs_ = captureMs;
    std::shared_ptr<CameraFrame> frame = framePool_.Acquire(width, height);
    std::memcpy(frame->pixels.data(), pixels.data(), frame->pixels.size());
    frame->captureMs = captureMs;
    CameraFrameInfo info;
    info.width = width;
    info.height = height;
    info.size = static_cast<int64_t>(width) * height * 3;
    info.frame = frame;
    OnCameraFrameCallback(0, &info, frame->pixels.data(), this);
    return frame;
  }
  CameraFramePool& FramePool() { return framePool_; }

  std::list<job_unit_context> TakeEncodedRecords() {
    std::list<job_unit_context> records;
    records.swap(outgoingVideoBatch_);
    return records;
  }

 private:
  static constexpr int64_t kCameraPeriodMs = 33;

  CapturingAudioEngine* engine_ = nullptr;
  CameraFramePool framePool_;
  int64_t lastCaptureMs_ = 0;
};

using PreparedVideoController = Prepared<VideoController>;

inline Bytes PayloadOf(const job_unit_context& job) { return Bytes(job.data_buffer, job.data_buffer + job.length); }

// A remote picture's planes, taken over from its entry, as 24-bit pixels;
// empty when the entry's length is not that of its size.
inline Bytes TakeBGR24(ImageUnit& frame) {
  const I420Picture picture =
      I420Picture::Adopt(std::exchange(frame.data_buffer, nullptr), frame.length, frame.width, frame.height);
  if (picture.Empty()) return {};
  Bytes bgr(static_cast<size_t>(frame.width) * frame.height * 3);
  if (!I420ToBGR24(picture.View(), bgr.data())) return {};
  return bgr;
}

inline void FreeJobs(std::list<job_unit_context>& jobs) {
  for (job_unit_context& job : jobs) std::free(job.data_buffer);
  jobs.clear();
}

// A received video unit as the media intake queues it.
inline job_unit_context VideoUnit(uint32_t senderId, const Bytes& packet, time_t created, uint8_t datatype = 50) {
  job_unit_context unit;
  unit.message_code = 217;
  unit.datatype = datatype;
  unit.Sender_ID = senderId;
  unit.Receiver_ID = 100;
  unit.session_ssrc = 4242;
  unit.Str = "10.0.0." + std::to_string(senderId);
  unit.remote_port = 61115;
  unit.created = created;
  unit.length = static_cast<uint32_t>(packet.size());
  unit.data_buffer = static_cast<uint8_t*>(std::malloc(packet.size()));
  std::memcpy(unit.data_buffer, packet.data(), packet.size());
  return unit;
}
