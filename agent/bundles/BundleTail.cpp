#include "agent/bundles/BundleTail.h"

#include "agent/bundles/CallMediaForm.h"
#include "agent/bundles/MediaBundles.h"

namespace {

// 7 + 2 frames x (1 + redundancy blocks) for frames of 50 or 38 bytes, the
// current sender's first.
constexpr size_t kPacketLengths[] = {207, 107, 159, 83};

bool IsTailPacket(const uint8_t* packet, size_t length, uint32_t messageNumber) {
  return IsSentAudioPacket(kAudioPacketDatatypeCode, packet, length) &&
         uint64_t{ReadBE32(packet)} <= uint64_t{messageNumber} + kMostLeadMs;
}

}  // namespace

bool IsMediaBundleMessage(uint8_t messageCode, uint8_t datatype) {
  return messageCode == kMediaPacketCode &&
         (datatype == kKeyFrameBundleDatatype || datatype == kOtherFrameBundleDatatype);
}

TailAudio FindTailAudio(const uint8_t* tail, size_t length, uint32_t messageNumber) {
  TailAudio found;
  if (tail == nullptr) return found;
  for (const size_t packetLength : kPacketLengths) {
    size_t count = 0;
    while (count < kMaxBundledAudioPackets && (count + 1) * packetLength <= length &&
           IsTailPacket(tail + length - (count + 1) * packetLength, packetLength, messageNumber)) {
      ++count;
    }
    if (count == 0) continue;
    found.offset = length - count * packetLength;
    found.packetLength = packetLength;
    found.count = count;
    return found;
  }
  return found;
}
