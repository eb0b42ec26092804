#pragma once
// What the codec holder needs of an H.264 engine: one encoder and one decoder
// that work on the client's 24-bit frames (3 bytes per pixel, B, G, R in
// memory, rows top to bottom without gaps); the decoder also gives its
// pictures as they come out of it, in I420 planes.
//
// Results: a positive value is a byte count; 0 or a negative value is a
// failure (see OpenH264CodecPlugin.h for the codes).

#include <cstddef>
#include <cstdint>

#include "media/video/I420Picture.h"

class H264EngineBase {
 public:
  virtual ~H264EngineBase() = default;

  virtual int InitEncoder(int width, int height, int bitRate) = 0;
  virtual void SetEncoderParams(int width, int height, int bitRate) = 0;
  virtual int InitDecoder() = 0;
  // Encodes one frame, taken at `timeStampMs` (milliseconds, never going
  // back), into `output`, which holds `capacity` bytes; nothing is written
  // past it.
  virtual int EncodeRGB24(uint8_t* output, size_t capacity, const uint8_t* source, int width, int height,
                          int64_t timeStampMs, bool* keyFrame) = 0;
  virtual int EncodeI420(const uint8_t* source, int width, int height, int64_t timeStampMs, uint8_t* output,
                         size_t capacity, bool* keyFrame) = 0;
  // Decodes one access unit into `output`; `width` and `height` receive the
  // decoded picture's size.
  virtual int DecodeToRGB24(const uint8_t* data, size_t length, uint8_t* output, size_t capacity, int* width,
                            int* height) = 0;
  // Decodes one access unit; `picture` then lends the decoder's own planes,
  // good until the next decoding or the decoder's close. A positive result
  // is the picture's packed I420 byte count.
  virtual int DecodeToI420(const uint8_t* data, size_t length, I420View* picture) = 0;
  virtual void CloseEncoder() = 0;
  virtual void CloseDecoder() = 0;
};
