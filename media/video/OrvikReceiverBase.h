#pragma once
// One remote sender's video: its identity, a decoder of its own, the last
// decoded picture, and when it was last heard from.
//
// A receiver decodes video frame packets (big-endian u16 width, u16 height,
// then one H.264 access unit). DecodePicture leaves the picture in the
// decoder's own I420 planes, which the receiver lends; DecodeFrame also
// converts it into a picture buffer of 1,216,612 bytes, 24-bit B, G, R, rows
// top to bottom, for those who need that form. The codec holder is made by
// the first packet, the picture buffer by the first DecodeFrame; Close or the
// destructor releases both. A receiver is never copied, so nothing else ever
// holds them.
//
// Time comes from the "now" function given at construction (whole seconds);
// tests pass their own.
//
// Threads: one thread uses a receiver (the controller's video receiver
// thread). The picture, in either form, stays valid until the next packet is
// decoded or the receiver closes; a picture that goes to another thread goes
// as a copy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "common/base/JobUnitContext.h"
#include "common/base/MallocBytes.h"
#include "media/video/I420Picture.h"

class VideoCodecHolder;

class OrvikReceiverBase {
 public:
  using SecondsNow = std::function<int64_t()>;

  // Larger than a frame of the largest supported size (704 x 576 x 3).
  static constexpr size_t kPictureBufferBytes = 1216612;
  static constexpr size_t kFramePacketHeaderBytes = 4;
  // Packets longer than this are not queued by QueueEncodedFrame.
  static constexpr size_t kMaxQueuedPacketBytes = 1048575;
  static constexpr int64_t kIdleAfterSeconds = 12;
  // DecodeFrame: a bad header (too short, unsupported size, no buffer).
  static constexpr int kBadPacket = -1;
  // DecodeFrame: the stream's picture has another size than the header
  // announced; the caller would otherwise show the buffer at the wrong size.
  static constexpr int kPictureSizeMismatch = -6;

  explicit OrvikReceiverBase(SecondsNow now);
  virtual ~OrvikReceiverBase();
  OrvikReceiverBase(const OrvikReceiverBase&) = delete;
  OrvikReceiverBase& operator=(const OrvikReceiverBase&) = delete;

  // Stores the ids and the label; stamps the info, activity and open times.
  virtual void Open(uint32_t senderId, uint32_t sessionId, const std::string& label);
  // Decodes the packet and, when a picture came out, appends a copy of it to
  // the frame list. True when a frame was queued.
  virtual bool DecodeAndQueueFrame(int kind, const uint8_t* packet, size_t length);
  // Queues the packet's access unit undecoded (datatype = kind, with the
  // announced size); a packet of 4 bytes or less is ignored, one that is too
  // long or of an unsupported size is counted as dropped.
  virtual void QueueEncodedFrame(int kind, const uint8_t* packet, size_t length);
  // The decoded byte count (width x height x 3 of the announced size; the
  // picture buffer holds it), or a value <= 0: kBadPacket, kPictureSizeMismatch
  // or the codec holder's negative code.
  virtual int DecodeFrame(const uint8_t* packet, size_t length);
  // Decodes without converting: the packed I420 byte count of the announced
  // size (DecodedPicture lends the planes), or a value <= 0 as DecodeFrame
  // gives, after which DecodedPicture is empty.
  int DecodePicture(const uint8_t* packet, size_t length);
  // True when more than 12 seconds have passed since the last activity.
  virtual bool IsIdle();
  // Frees the queued frames' buffers and empties the frame list.
  virtual void ClearFrames();
  // Releases the codec holder, the picture buffer and the frames; empties the
  // label.
  virtual void Close();
  virtual uint32_t GetSenderId() { return senderId_; }

  uint32_t ReceiverId() const { return receiverId_; }
  uint32_t SessionId() const { return sessionId_; }
  const std::string& Label() const { return label_; }
  const std::string& PeerAddress() const { return peerAddress_; }
  uint16_t PeerPort() const { return peerPort_; }
  const std::string& UserName() const { return userName_; }
  // The last picture DecodeFrame converted, or null before the first.
  const uint8_t* Picture() const { return picture_.get(); }
  // The planes of the last packet's picture, lent by the decoder; empty when
  // that packet gave none.
  const I420View& DecodedPicture() const { return decoded_; }
  // The size announced by the last packet with a supported size; 0 at first.
  uint16_t Width() const { return width_; }
  uint16_t Height() const { return height_; }
  // How often the decoder was opened: the first packet opens it, a packet of
  // another size reopens it.
  int DecoderOpens() const { return decoderOpens_; }
  const std::list<ImageUnit>& Frames() const { return frames_; }
  uint32_t FramesQueued() const { return framesQueued_; }
  uint32_t BytesQueued() const { return bytesQueued_; }
  uint32_t DroppedPackets() const { return droppedPackets_; }

 protected:
  int64_t Now() const { return now_(); }
  void StampActivity() { activityTime_ = now_(); }
  void StampInfo() { infoTime_ = now_(); }
  // Takes over the frame's buffer; frees it when the list cannot grow.
  void AppendFrame(const ImageUnit& frame);

  uint32_t receiverId_ = 0;
  uint32_t senderId_ = 0;
  std::string label_ = "Session";
  uint32_t sessionId_ = 0;
  uint16_t peerPort_ = 0;
  std::string peerAddress_;
  std::string userName_;

 private:
  SecondsNow now_;
  std::list<ImageUnit> frames_;  // each frame's data_buffer is malloc'd and owned here
  std::unique_ptr<VideoCodecHolder> codec_;
  MallocBytes picture_;
  I420View decoded_;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  int decoderOpens_ = 0;
  uint32_t framesQueued_ = 0;
  uint32_t bytesQueued_ = 0;
  int64_t infoTime_ = 0;
  int64_t activityTime_ = 0;
  int64_t openTime_ = 0;
  uint32_t droppedPackets_ = 0;
};
