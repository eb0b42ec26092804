#include "media/audio/RedundantFrames.h"

#include <algorithm>

#include "agent/bundles/MediaBundles.h"
#include "media/audio/AudioPacket.h"

namespace {

constexpr uint8_t kOneBlock = 1;

bool AllZero(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t byte) { return byte == 0; });
}

}  // namespace

bool ReadRedundantFrames(const job_unit_context& packet, RedundantFrames& redundant) {
  if (packet.datatype != kAudioPacketDatatype) return false;
  AudioChunkHeader header;
  if (!ReadAudioChunkHeader(packet.datatype, packet.data_buffer, packet.length, header)) return false;
  if (header.frameCount != kFramesPerAudioPacket || header.redundancy != kOneBlock) return false;
  if (header.timestamp != packet.Seqnumber) return false;
  if (packet.length != AudioPacketBytes(header.frameLength, kOneBlock)) return false;
  const uint8_t* block = packet.data_buffer + header.headerLength + header.payloadLength;
  if (AllZero(block, header.payloadLength)) return false;
  redundant.frames[0] = block;
  redundant.frames[1] = block + header.frameLength;
  redundant.frameLength = header.frameLength;
  return true;
}
