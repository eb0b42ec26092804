#pragma once
// For tests: video frame packets made by our own encoder from the camera's
// test pattern scaled to the wanted size, and the file form that the receive
// tool reads.

#include <cstdint>
#include <vector>

#include "media/video/RGB24Image.h"
#include "media/video/TestPattern.h"
#include "media/video/VideoCodecHolder.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ScaledPatternFrame(uint64_t n, int width, int height) {
  Bytes pattern(kTestPatternBytes);
  DrawTestPatternFrame(n, pattern.data());
  Bytes frame(static_cast<size_t>(width) * height * 3);
  ScaleRGB24(pattern.data(), kTestPatternWidth, kTestPatternHeight, frame.data(), width, height);
  return frame;
}

inline Bytes FramePacket(int width, int height, const uint8_t* unit, size_t size) {
  Bytes packet = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
                  static_cast<uint8_t>(height)};
  packet.insert(packet.end(), unit, unit + size);
  return packet;
}

// `count` packets of a fresh width x height stream (the first a key frame),
// each announcing announcedWidth x announcedHeight (0: the real size).
inline std::vector<Bytes> EncodedFramePackets(int width, int height, int count, int announcedWidth = 0,
                                              int announcedHeight = 0) {
  if (announcedWidth == 0) announcedWidth = width;
  if (announcedHeight == 0) announcedHeight = height;
  VideoCodecHolder encoder;
  std::vector<Bytes> packets;
  if (encoder.OpenEncoder(width, height, 450000) != 0) return packets;
  Bytes output(405504);
  for (uint64_t n = 0; static_cast<int>(packets.size()) < count && n < 10u * count; ++n) {
    const Bytes frame = ScaledPatternFrame(n, width, height);
    int bytes = 0;
    bool key = false;
    if (encoder.EncodeRGB24(frame.data(), width, height, TestPatternFrameMs(n), output.data(), output.size(), &bytes,
                            &key))
      packets.push_back(FramePacket(announcedWidth, announcedHeight, output.data(), static_cast<size_t>(bytes)));
  }
  return packets;
}

// Records of a big-endian u32 length and the packet.
inline Bytes FramePacketRecords(const std::vector<Bytes>& packets) {
  Bytes file;
  for (const Bytes& packet : packets) {
    const uint32_t size = static_cast<uint32_t>(packet.size());
    const uint8_t prefix[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    file.insert(file.end(), prefix, prefix + 4);
    file.insert(file.end(), packet.begin(), packet.end());
  }
  return file;
}
