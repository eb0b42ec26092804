#pragma once
// The H.264 engine on OpenH264: one encoder and one decoder, with libyuv's
// conversions between 24-bit B,G,R frames and I420 (BT.601).
//
// Result codes: -1 encoder missing or not initialised, a frame of another
// size than the open one, a skipped or invalid frame, or output that does not
// fit (nothing is written then); -3 decoder missing or not initialised; -4
// empty input; -5 conversion or decoding failure, no picture ready, or a
// picture larger than the output (left untouched); 0 an encoder error; a
// positive value is a byte count. EncodeRGB24 turns every failure into -5.
// Nothing is logged, and OpenH264's own trace output is off.
//
// The encoder opens at kMaxFrameRate. Each picture's time stamp goes to
// OpenH264, and the rate the stamps show is told to it (never above
// kMaxFrameRate; see InputFrameRate.h), so that a slower camera gets the
// whole bit rate for the pictures it delivers.
//
// One thread at a time uses a plugin.

#include <vector>

#include "media/video/H264EngineBase.h"
#include "media/video/InputFrameRate.h"

class ISVCEncoder;
class ISVCDecoder;

class OpenH264CodecPlugin : public H264EngineBase {
 public:
  // The encoder's size limits: slices of at most this many bytes, so that each
  // fits a datagram, and no NAL unit above kMaxNalBytes.
  static constexpr int kSliceSizeBytes = 600;
  static constexpr int kMaxNalBytes = 1500;
  static constexpr int kIntraPeriodFrames = 15;
  static constexpr float kMaxFrameRate = 30.0f;

  OpenH264CodecPlugin() = default;
  ~OpenH264CodecPlugin() override;
  OpenH264CodecPlugin(const OpenH264CodecPlugin&) = delete;
  OpenH264CodecPlugin& operator=(const OpenH264CodecPlugin&) = delete;

  int InitEncoder(int width, int height, int bitRate) override;
  void SetEncoderParams(int width, int height, int bitRate) override;
  int InitDecoder() override;
  int EncodeRGB24(uint8_t* output, size_t capacity, const uint8_t* source, int width, int height,
                  int64_t timeStampMs, bool* keyFrame) override;
  int EncodeI420(const uint8_t* source, int width, int height, int64_t timeStampMs, uint8_t* output,
                 size_t capacity, bool* keyFrame) override;
  int DecodeToRGB24(const uint8_t* data, size_t length, uint8_t* output, size_t capacity, int* width,
                    int* height) override;
  int DecodeToI420(const uint8_t* data, size_t length, I420View* picture) override;
  void CloseEncoder() override;
  void CloseDecoder() override;
  // The next encoded picture is a key frame (an IDR) whatever the intra
  // period says.
  void ForceKeyFrame();

 private:
  int width_ = 0;
  int height_ = 0;
  int bitRate_ = 0;
  ISVCEncoder* encoder_ = nullptr;  // owned
  ISVCDecoder* decoder_ = nullptr;  // owned
  bool encoderReady_ = false;
  bool decoderReady_ = false;
  // The converted picture, kept from frame to frame: a new one each time
  // would cost an allocation and its page faults at every frame.
  std::vector<uint8_t> i420_;
  InputFrameRate inputRate_{kMaxFrameRate, kMaxFrameRate};
};
