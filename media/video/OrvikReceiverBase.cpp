#include "media/video/OrvikReceiverBase.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "media/video/SupportedVideoSizes.h"
#include "media/video/VideoCodecHolder.h"

namespace {

uint16_t ReadBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

}  // namespace

OrvikReceiverBase::OrvikReceiverBase(SecondsNow now) : now_(std::move(now)) {}

OrvikReceiverBase::~OrvikReceiverBase() { ClearFrames(); }

void OrvikReceiverBase::Open(uint32_t senderId, uint32_t sessionId, const std::string& label) {
  senderId_ = senderId;
  sessionId_ = sessionId;
  label_ = label;
  infoTime_ = activityTime_ = openTime_ = now_();
}

bool OrvikReceiverBase::DecodeAndQueueFrame(int /*kind*/, const uint8_t* packet, size_t length) {
  StampActivity();
  const int bytes = DecodeFrame(packet, length);
  if (bytes <= 0 || width_ == 0 || height_ == 0) return false;
  ImageUnit frame;
  frame.data_buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (frame.data_buffer == nullptr) return false;
  std::memcpy(frame.data_buffer, picture_.get(), static_cast<size_t>(bytes));
  frame.length = static_cast<uint32_t>(bytes);
  frame.width = width_;
  frame.height = height_;
  AppendFrame(frame);
  return true;
}

void OrvikReceiverBase::QueueEncodedFrame(int kind, const uint8_t* packet, size_t length) {
  StampActivity();
  if (packet == nullptr || length <= kFramePacketHeaderBytes) return;
  const uint16_t width = ReadBigEndian16(packet);
  const uint16_t height = ReadBigEndian16(packet + 2);
  if (length > kMaxQueuedPacketBytes || !IsSupportedVideoSize(width, height)) {
    ++droppedPackets_;
    return;
  }
  const size_t payload = length - kFramePacketHeaderBytes;
  ImageUnit frame;
  frame.data_buffer = static_cast<uint8_t*>(std::malloc(payload));
  if (frame.data_buffer == nullptr) return;
  std::memcpy(frame.data_buffer, packet + kFramePacketHeaderBytes, payload);
  frame.length = static_cast<uint32_t>(payload);
  frame.datatype = static_cast<uint8_t>(kind);
  frame.width = width;
  frame.height = height;
  AppendFrame(frame);
}

void OrvikReceiverBase::AppendFrame(const ImageUnit& frame) {
  try {
    frames_.push_back(frame);
  } catch (...) {
    std::free(frame.data_buffer);
    return;
  }
  ++framesQueued_;
  bytesQueued_ += frame.length;
}

int OrvikReceiverBase::DecodeFrame(const uint8_t* packet, size_t length) {
  if (!picture_) picture_.reset(static_cast<uint8_t*>(std::malloc(kPictureBufferBytes)));
  if (!picture_) return kBadPacket;
  const int decoded = DecodePicture(packet, length);
  if (decoded <= 0) return decoded;
  // A supported size always fits the buffer.
  if (!I420ToBGR24(decoded_, picture_.get())) return kBadPacket;
  return static_cast<int>(width_) * height_ * 3;
}

int OrvikReceiverBase::DecodePicture(const uint8_t* packet, size_t length) {
  decoded_ = I420View{};
  if (!codec_) codec_ = std::make_unique<VideoCodecHolder>();
  if (packet == nullptr || length <= kFramePacketHeaderBytes) return kBadPacket;
  const uint16_t width = ReadBigEndian16(packet);
  const uint16_t height = ReadBigEndian16(packet + 2);
  if (!IsSupportedVideoSize(width, height)) return kBadPacket;
  if (width != width_ || height != height_ || !codec_->IsDecoderOpen()) {
    width_ = width;
    height_ = height;
    codec_->OpenDecoder(width, height);
    ++decoderOpens_;
  }
  I420View picture;
  const int bytes =
      codec_->DecodeToI420(packet + kFramePacketHeaderBytes, length - kFramePacketHeaderBytes, &picture);
  if (bytes <= 0) return bytes;
  if (picture.width != width_ || picture.height != height_) return kPictureSizeMismatch;
  decoded_ = picture;
  return bytes;
}

bool OrvikReceiverBase::IsIdle() { return now_() - activityTime_ > kIdleAfterSeconds; }

void OrvikReceiverBase::ClearFrames() {
  for (ImageUnit& frame : frames_) std::free(frame.data_buffer);
  frames_.clear();
}

void OrvikReceiverBase::Close() {
  ClearFrames();
  decoded_ = I420View{};
  picture_.reset();
  if (codec_) codec_->CloseDecoder();
  codec_.reset();
  label_.clear();
}
