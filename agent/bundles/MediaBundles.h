#pragma once
// The media of a call on the wire: MEDIA_PACKET (217) messages whose
// datatype says what the payload is. Integers are big-endian.
//
//   VideoFramePacket: BE16 width, BE16 height, one H.264 access unit.
//   MediaBundle:      N (1 byte, 1-255 audio packets), V (BE32, the video
//                     part's length, 1 to 2^31 - 1), the video part, then N
//                     audio packets of equal length A (each above 100 bytes).
//
// These free functions read outside input; they depend on the message record
// and the datagram counters' inline rule alone, so the fuzz target can build
// them by themselves.

#include <cstddef>
#include <cstdint>
#include <list>

#include "common/base/JobUnitContext.h"

constexpr uint8_t kMediaPacketCode = 217;

enum MediaDatatype : uint8_t {
  kLegacyAudioDatatype = 5,    // audio with a 3-byte header
  kLegacyVideoDatatype = 7,    // legacy video payload
  kLegacyBundleDatatype = 9,   // bundle of 5 and 7
  kAudioPacketDatatypeCode = 10,
  kKeyFrameDatatype = 50,      // VideoFramePacket, key frame
  kOtherFrameDatatype = 51,    // VideoFramePacket, any other frame
  kKeyFrameBundleDatatype = 100,
  kOtherFrameBundleDatatype = 101,
};

constexpr size_t kMediaBundleHeaderBytes = 5;

// The big-endian 32-bit number that starts at `bytes`.
inline uint32_t ReadBE32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}
constexpr size_t kMaxBundledAudioPackets = 255;

// 10 with 50 gives 100, 10 with 51 gives 101; any other pair false.
bool GetBundleTypeForMedia(uint8_t audioDatatype, uint8_t videoDatatype, uint8_t& bundleDatatype);

// Splits a received MEDIA_PACKET into its video unit and audio units, or
// hands a single unit on to its list. The job's data buffer is consumed in
// every case: handed on with the job, or freed; the job's pointer is cleared.
// A bundle that fails a check is dropped without a log line. A video unit of
// a bundle (100, 101) or a frame sent alone (50, 51) carries the Seqnumber of
// its sender's next media message in successor_seqnumber. The end of a
// bundle whose beginning was lost (tail_offset) yields the audio packets
// that it holds whole (BundleTail.h).
void SplitMediaBundle(job_unit_context& job, std::list<job_unit_context>& videoUnits,
                      std::list<job_unit_context>& audioUnits);

struct VideoChunkHeader {
  uint32_t headerLength = 0;
  uint32_t payloadOffset = 0;
  uint32_t payloadLength = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

// False, reading nothing, for a missing buffer or one shorter than the
// 4-byte header.
bool ReadVideoChunkHeader(const uint8_t* data, size_t size, VideoChunkHeader& header);

struct AudioChunkHeader {
  uint32_t headerLength = 0;  // 3 for the legacy form, else 7
  uint32_t timestamp = 0;     // 0 in the legacy form
  uint8_t frameCount = 0;
  uint8_t frameLength = 0;
  uint8_t redundancy = 0;
  uint32_t payloadLength = 0;  // frame count x frame length
};

// False, reading nothing, for a missing buffer, one shorter than the header,
// or one shorter than the header and the frames it announces.
bool ReadAudioChunkHeader(uint8_t datatype, const uint8_t* data, size_t length, AudioChunkHeader& header);

// The sound that an audio packet carries, in ms: its frame count times the
// speech codec's frame duration, 20 ms for frames of 38 bytes and 30 ms for
// any other; 0 for a packet whose header does not read. A sender's media
// sequence counter moves on by this for every packet that it bundles.
uint32_t AudioPacketMilliseconds(uint8_t datatype, const uint8_t* data, size_t length);
