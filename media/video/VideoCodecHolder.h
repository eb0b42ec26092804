#pragma once
// One H.264 encoder and one decoder behind open flags, for the supported
// frame sizes only. The controller keeps one for its camera; every video
// receiver keeps one for its remote stream.
//
// Frames are 24-bit, B, G, R in memory, rows top to bottom without gaps;
// decoded pictures come in that form or in the decoder's I420 planes.
// Nothing is logged; every failure is a return value. One thread at a time
// uses a holder.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/video/I420Picture.h"

class OpenH264CodecPlugin;

class VideoCodecHolder {
 public:
  static constexpr int kUnsupportedSize = -1000;
  static constexpr int kDecoderClosed = -100;

  VideoCodecHolder();
  ~VideoCodecHolder();
  VideoCodecHolder(const VideoCodecHolder&) = delete;
  VideoCodecHolder& operator=(const VideoCodecHolder&) = delete;

  static bool IsSupportedSize(int width, int height);

  // 0 when the encoder is open, -1000 for an unsupported size (the encoder
  // stays closed), the plugin's negative code otherwise. An open encoder is
  // closed first.
  int OpenEncoder(int width, int height, int bitRate);
  void CloseEncoder();
  // The next encoded picture is a key frame, which a receiver decodes
  // without any picture before it. Nothing while the encoder is closed.
  void ForceKeyFrame();
  // Encodes a frame taken at `timeStampMs` (milliseconds; a stamp that does
  // not move on leaves the encoder at its opening frame rate). True when at
  // least one byte came out; `byteCount` then holds the count (0 otherwise).
  // A frame of another size than the open one is refused: reopening is the
  // caller's decision. A skipped frame gives false. Nothing is written past
  // `capacity` bytes of `output`.
  bool EncodeRGB24(const uint8_t* source, int width, int height, int64_t timeStampMs, uint8_t* output,
                   size_t capacity, int* byteCount, bool* keyFrame);

  // (Re)opens the decoder; the size is not used by the decoder.
  void OpenDecoder(int width, int height);
  void CloseDecoder();
  // Bytes of the decoded picture (width x height x 3) with its size in
  // `width` and `height`, -100 while the decoder is closed, or the plugin's
  // negative code; a picture larger than `capacity` leaves `output` untouched.
  int DecodeToRGB24(const uint8_t* data, size_t length, uint8_t* output, size_t capacity, int* width, int* height);
  // The packed I420 byte count of the decoded picture, whose planes
  // `picture` lends until the next decoding or the decoder's close; -100
  // while the decoder is closed, or the plugin's negative code.
  int DecodeToI420(const uint8_t* data, size_t length, I420View* picture);

  bool IsEncoderOpen() const { return encoderOpen_; }
  bool IsDecoderOpen() const { return decoderOpen_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The bit rate of the last opening (0 before the first).
  int BitRate() const { return bitRate_; }

 private:
  bool decoderOpen_ = false;
  bool encoderOpen_ = false;
  int width_ = 0;
  int height_ = 0;
  int bitRate_ = 0;
  std::unique_ptr<OpenH264CodecPlugin> plugin_;
};
