#include "agent/bundles/CallMediaForm.h"

#include "agent/bundles/BundleTail.h"
#include "agent/bundles/MediaBundles.h"

namespace {

constexpr uint8_t kFramesPerPacket = 2;
constexpr uint8_t kLongFrameBytes = 50;
constexpr uint8_t kShortFrameBytes = 38;
constexpr uint8_t kMostRedundancyBlocks = 1;
constexpr uint16_t kSizeStep = 16;
constexpr uint16_t kWidestFrame = 1920;
constexpr uint16_t kTallestFrame = 1088;
constexpr uint8_t kForbiddenNalBit = 0x80;

bool IsEncodedSide(uint16_t pixels, uint16_t most, bool legacy) {
  return pixels > 0 && pixels <= most && (legacy || pixels % kSizeStep == 0);
}

// Where the NAL header after an Annex-B start code sits, or 0 without one.
size_t AfterStartCode(const uint8_t* unit, size_t length) {
  if (length > 3 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1) return 3;
  if (length > 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 1) return 4;
  return 0;
}

bool IsSentVideoFrame(const uint8_t* data, size_t length, bool legacy) {
  VideoChunkHeader header;
  if (!ReadVideoChunkHeader(data, length, header)) return false;
  if (!IsEncodedSide(header.width, kWidestFrame, legacy) || !IsEncodedSide(header.height, kTallestFrame, legacy)) {
    return false;
  }
  const uint8_t* unit = data + header.payloadOffset;
  const size_t nal = AfterStartCode(unit, header.payloadLength);
  return nal != 0 && (unit[nal] & kForbiddenNalBit) == 0;
}

bool IsSentBundle(const uint8_t* data, size_t length, bool legacy) {
  if (length <= kMediaBundleHeaderBytes) return false;
  const size_t count = data[0];
  const uint64_t videoLength = ReadBE32(data + 1);
  if (count == 0 || videoLength == 0 || kMediaBundleHeaderBytes + videoLength >= length) return false;
  const size_t audioBytes = length - kMediaBundleHeaderBytes - static_cast<size_t>(videoLength);
  if (audioBytes % count != 0) return false;
  const size_t packetLength = audioBytes / count;
  const uint8_t audioDatatype = legacy ? kLegacyAudioDatatype : kAudioPacketDatatypeCode;
  const uint8_t* packets = data + kMediaBundleHeaderBytes + videoLength;
  for (size_t i = 0; i < count; ++i) {
    if (!IsSentAudioPacket(audioDatatype, packets + i * packetLength, packetLength)) return false;
  }
  return IsSentVideoFrame(data + kMediaBundleHeaderBytes, static_cast<size_t>(videoLength), legacy);
}

}  // namespace

bool IsSentAudioPacket(uint8_t datatype, const uint8_t* data, size_t length) {
  AudioChunkHeader header;
  if (!ReadAudioChunkHeader(datatype, data, length, header)) return false;
  if (header.frameCount != kFramesPerPacket || header.redundancy > kMostRedundancyBlocks) return false;
  if (header.frameLength != kLongFrameBytes && header.frameLength != kShortFrameBytes) return false;
  return length == header.headerLength + size_t{header.payloadLength} * (1u + header.redundancy);
}

bool IsCallMediaPayload(uint8_t datatype, const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return false;
  switch (datatype) {
    case kKeyFrameDatatype:
    case kOtherFrameDatatype:
      return IsSentVideoFrame(data, length, false);
    case kLegacyVideoDatatype:
      return IsSentVideoFrame(data, length, true);
    case kKeyFrameBundleDatatype:
    case kOtherFrameBundleDatatype:
      return IsSentBundle(data, length, false);
    case kLegacyBundleDatatype:
      return IsSentBundle(data, length, true);
    case kLegacyAudioDatatype:
    case kAudioPacketDatatypeCode:
      return IsSentAudioPacket(datatype, data, length);
    default:
      return false;
  }
}

bool IsCallMediaTail(uint8_t datatype, const uint8_t* data, size_t length, uint32_t number) {
  return IsMediaBundleMessage(kMediaPacketCode, datatype) && FindTailAudio(data, length, number).count > 0;
}
