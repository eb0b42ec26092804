#include "agent/bundles/MediaBundles.h"

#include <cstdlib>
#include <cstring>

#include "agent/bundles/BundleTail.h"
#include "common/net/DatagramHeader.h"

namespace {

constexpr size_t kVideoHeaderBytes = 4;
constexpr size_t kAudioHeaderBytes = 7;
constexpr size_t kLegacyAudioHeaderBytes = 3;
constexpr size_t kShortestBundledAudioPacket = 101;
constexpr uint64_t kVideoPartLimit = uint64_t{1} << 31;
// The speech codec's frames: 38 bytes hold 20 ms, the other length 30 ms.
constexpr uint8_t kShortFrameBytes = 38;
constexpr uint32_t kShortFrameMilliseconds = 20;
constexpr uint32_t kLongFrameMilliseconds = 30;

// A bundle's audio packets: the count, and the length of each when the bytes
// after the video part share out evenly into packets of a bundled size; 0
// when the header does not add up.
uint64_t BundledAudioLength(const uint8_t* data, uint64_t length, uint64_t& count, uint64_t& videoLength) {
  if (length <= kMediaBundleHeaderBytes) return 0;
  count = data[0];
  videoLength = ReadBE32(data + 1);
  if (count == 0 || videoLength == 0 || videoLength >= kVideoPartLimit ||
      videoLength + kMediaBundleHeaderBytes >= length) {
    return 0;
  }
  const uint64_t audioLength = (length - kMediaBundleHeaderBytes - videoLength) / count;
  return audioLength < kShortestBundledAudioPacket ? 0 : audioLength;
}

// The sender's media sequence counter after it sent `job`'s datagrams,
// each numbered by the datagram layer's rule.
uint32_t SequenceAfter(const job_unit_context& job) {
  uint32_t sequence = job.Seqnumber;
  for (uint16_t datagram = 0; datagram < job.fragment_count; ++datagram) sequence = NextCounterValue(sequence);
  return sequence;
}

void Drop(job_unit_context& job) {
  std::free(job.data_buffer);
  job.data_buffer = nullptr;
}

// Hands the job, its buffer with it, to the list.
void HandOn(job_unit_context& job, std::list<job_unit_context>& units) {
  try {
    units.push_back(job);
  } catch (...) {
    std::free(job.data_buffer);
  }
  job.data_buffer = nullptr;
}

// A unit of the bundle: its header fields, a copy of `length` bytes at
// `offset`, and the datatype of what it carries. False when the copy cannot
// be made.
bool CutUnit(const job_unit_context& bundle, size_t offset, size_t length, uint8_t datatype, job_unit_context& unit) {
  unit.CopyHeader(&bundle);
  unit.auxiliary_value = bundle.auxiliary_value;
  unit.is_repeat = bundle.is_repeat;
  unit.datatype = datatype;
  unit.length = static_cast<uint32_t>(length);
  unit.data_buffer = static_cast<uint8_t*>(std::malloc(length));
  if (unit.data_buffer == nullptr) return false;
  std::memcpy(unit.data_buffer, bundle.data_buffer + offset, length);
  return true;
}

// Hands on `count` audio packets of `packetLength` bytes from `offset` on as
// audio units; returns the sound they carry, in ms.
uint32_t CutAudioUnits(const job_unit_context& bundle, size_t offset, size_t packetLength, size_t count,
                       std::list<job_unit_context>& audioUnits) {
  const bool legacy = bundle.datatype == kLegacyBundleDatatype;
  uint32_t audioMilliseconds = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = offset + i * packetLength;
    audioMilliseconds += AudioPacketMilliseconds(kAudioPacketDatatypeCode, bundle.data_buffer + at, packetLength);
    job_unit_context unit;
    if (!CutUnit(bundle, at, packetLength, legacy ? kLegacyAudioDatatype : kAudioPacketDatatypeCode, unit)) {
      continue;
    }
    unit.fragment_count = 1;
    if (legacy) {
      unit.group_timestamp = bundle.group_timestamp + static_cast<uint32_t>(i);
      unit.Seqnumber = bundle.Seqnumber + static_cast<uint32_t>(i);
    } else {
      unit.group_timestamp = ReadBE32(unit.data_buffer);
      unit.Seqnumber = unit.group_timestamp;
    }
    HandOn(unit, audioUnits);
  }
  return audioMilliseconds;
}

void SplitBundle(const job_unit_context& bundle, std::list<job_unit_context>& videoUnits,
                 std::list<job_unit_context>& audioUnits) {
  uint64_t count = 0;
  uint64_t videoLength = 0;
  const uint64_t audioLength = BundledAudioLength(bundle.data_buffer, bundle.length, count, videoLength);
  if (audioLength == 0) return;

  const uint32_t audioMilliseconds =
      CutAudioUnits(bundle, static_cast<size_t>(kMediaBundleHeaderBytes + videoLength),
                    static_cast<size_t>(audioLength), static_cast<size_t>(count), audioUnits);
  const bool legacy = bundle.datatype == kLegacyBundleDatatype;
  const uint8_t videoDatatype = legacy ? kLegacyVideoDatatype
                                : bundle.datatype == kKeyFrameBundleDatatype ? kKeyFrameDatatype
                                                                             : kOtherFrameDatatype;
  job_unit_context video;
  if (CutUnit(bundle, kMediaBundleHeaderBytes, static_cast<size_t>(videoLength), videoDatatype, video)) {
    // A legacy sender numbers its messages otherwise: its order is not known.
    if (!legacy) video.successor_seqnumber = SequenceAfter(bundle) + audioMilliseconds;
    HandOn(video, videoUnits);
  }
}

// The end of a current bundle whose beginning was lost: its audio alone.
void SplitBundleTail(const job_unit_context& tail, std::list<job_unit_context>& audioUnits) {
  if (!IsMediaBundleMessage(tail.message_code, tail.datatype)) return;
  const TailAudio audio = FindTailAudio(tail.data_buffer, tail.length, tail.group_timestamp);
  CutAudioUnits(tail, audio.offset, audio.packetLength, audio.count, audioUnits);
}

}  // namespace

bool GetBundleTypeForMedia(uint8_t audioDatatype, uint8_t videoDatatype, uint8_t& bundleDatatype) {
  if (audioDatatype != kAudioPacketDatatypeCode) return false;
  if (videoDatatype == kKeyFrameDatatype) {
    bundleDatatype = kKeyFrameBundleDatatype;
    return true;
  }
  if (videoDatatype == kOtherFrameDatatype) {
    bundleDatatype = kOtherFrameBundleDatatype;
    return true;
  }
  return false;
}

void SplitMediaBundle(job_unit_context& job, std::list<job_unit_context>& videoUnits,
                      std::list<job_unit_context>& audioUnits) {
  if (job.data_buffer == nullptr) return;
  if (job.message_code != kMediaPacketCode) {
    Drop(job);
    return;
  }
  if (job.tail_offset != 0) {
    SplitBundleTail(job, audioUnits);
    Drop(job);
    return;
  }
  switch (job.datatype) {
    case kLegacyAudioDatatype:
    case kAudioPacketDatatypeCode:
      HandOn(job, audioUnits);
      return;
    case kKeyFrameDatatype:
    case kOtherFrameDatatype:
      job.successor_seqnumber = SequenceAfter(job);
      HandOn(job, videoUnits);
      return;
    case kLegacyVideoDatatype:
      HandOn(job, videoUnits);
      return;
    case kLegacyBundleDatatype:
    case kKeyFrameBundleDatatype:
    case kOtherFrameBundleDatatype:
      SplitBundle(job, videoUnits, audioUnits);
      Drop(job);
      return;
    default:
      Drop(job);
      return;
  }
}

bool ReadVideoChunkHeader(const uint8_t* data, size_t size, VideoChunkHeader& header) {
  if (data == nullptr || size < kVideoHeaderBytes) return false;
  header.headerLength = kVideoHeaderBytes;
  header.payloadOffset = kVideoHeaderBytes;
  header.payloadLength = static_cast<uint32_t>(size - kVideoHeaderBytes);
  header.width = static_cast<uint16_t>(data[0] << 8 | data[1]);
  header.height = static_cast<uint16_t>(data[2] << 8 | data[3]);
  return true;
}

bool ReadAudioChunkHeader(uint8_t datatype, const uint8_t* data, size_t length, AudioChunkHeader& header) {
  const bool legacy = datatype == kLegacyAudioDatatype;
  const size_t headerBytes = legacy ? kLegacyAudioHeaderBytes : kAudioHeaderBytes;
  if (data == nullptr || length < headerBytes) return false;
  const uint8_t* fields = legacy ? data : data + 4;
  const uint64_t payload = uint64_t{fields[0]} * fields[1];
  if (headerBytes + payload > length) return false;
  header.headerLength = static_cast<uint32_t>(headerBytes);
  header.timestamp = legacy ? 0 : ReadBE32(data);
  header.frameCount = fields[0];
  header.frameLength = fields[1];
  header.redundancy = fields[2];
  header.payloadLength = static_cast<uint32_t>(payload);
  return true;
}

uint32_t AudioPacketMilliseconds(uint8_t datatype, const uint8_t* data, size_t length) {
  AudioChunkHeader header;
  if (!ReadAudioChunkHeader(datatype, data, length, header)) return 0;
  const uint32_t frameMilliseconds =
      header.frameLength == kShortFrameBytes ? kShortFrameMilliseconds : kLongFrameMilliseconds;
  return uint32_t{header.frameCount} * frameMilliseconds;
}
