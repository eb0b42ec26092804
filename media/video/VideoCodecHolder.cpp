#include "media/video/VideoCodecHolder.h"

#include "media/video/OpenH264CodecPlugin.h"
#include "media/video/SupportedVideoSizes.h"

VideoCodecHolder::VideoCodecHolder() : plugin_(std::make_unique<OpenH264CodecPlugin>()) {}

VideoCodecHolder::~VideoCodecHolder() = default;

bool VideoCodecHolder::IsSupportedSize(int width, int height) { return IsSupportedVideoSize(width, height); }

int VideoCodecHolder::OpenEncoder(int width, int height, int bitRate) {
  CloseEncoder();
  if (!IsSupportedSize(width, height)) return kUnsupportedSize;
  width_ = width;
  height_ = height;
  bitRate_ = bitRate;
  const int result = plugin_->InitEncoder(width, height, bitRate);
  encoderOpen_ = result >= 0;
  return result;
}

void VideoCodecHolder::CloseEncoder() {
  if (!encoderOpen_) return;
  plugin_->CloseEncoder();
  encoderOpen_ = false;
}

void VideoCodecHolder::ForceKeyFrame() {
  if (encoderOpen_) plugin_->ForceKeyFrame();
}

bool VideoCodecHolder::EncodeRGB24(const uint8_t* source, int width, int height, int64_t timeStampMs,
                                   uint8_t* output, size_t capacity, int* byteCount, bool* keyFrame) {
  *byteCount = 0;
  *keyFrame = false;
  // OpenH264 would scale any other size to the open one, and the stream would
  // no longer have the size that the frame's packet announces.
  if (!encoderOpen_ || width != width_ || height != height_) return false;
  const int bytes = plugin_->EncodeRGB24(output, capacity, source, width, height, timeStampMs, keyFrame);
  if (bytes <= 0) return false;
  *byteCount = bytes;
  return true;
}

void VideoCodecHolder::OpenDecoder(int /*width*/, int /*height*/) {
  CloseDecoder();
  decoderOpen_ = plugin_->InitDecoder() >= 0;
}

void VideoCodecHolder::CloseDecoder() {
  if (!decoderOpen_) return;
  plugin_->CloseDecoder();
  decoderOpen_ = false;
}

int VideoCodecHolder::DecodeToRGB24(const uint8_t* data, size_t length, uint8_t* output, size_t capacity, int* width,
                                    int* height) {
  if (!decoderOpen_) return kDecoderClosed;
  return plugin_->DecodeToRGB24(data, length, output, capacity, width, height);
}

int VideoCodecHolder::DecodeToI420(const uint8_t* data, size_t length, I420View* picture) {
  if (!decoderOpen_) return kDecoderClosed;
  return plugin_->DecodeToI420(data, length, picture);
}
