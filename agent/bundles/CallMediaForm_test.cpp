#include "agent/bundles/CallMediaForm.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "agent/bundles/MediaBundles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An audio packet as a sender writes it; without the timestamp, the legacy
// short form.
Bytes AudioPacket(uint32_t timestamp, uint8_t frameLength = 50, uint8_t redundancy = 1, uint8_t frames = 2) {
  Bytes packet{static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
               static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp), frames, frameLength, redundancy};
  packet.resize(packet.size() + size_t{frames} * frameLength * (1u + redundancy), 0x3c);
  return packet;
}

// A key frame as the encoder leaves it: a size, then NAL units behind
// 4-byte start codes.
Bytes VideoFrame(uint16_t width = 640, uint16_t height = 480, Bytes unit = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1e}) {
  Bytes frame{static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
              static_cast<uint8_t>(height)};
  frame.insert(frame.end(), unit.begin(), unit.end());
  frame.resize(frame.size() + 300, 0x91);
  return frame;
}

Bytes LegacyAudioPacket(uint8_t frameLength = 50, uint8_t redundancy = 1) {
  Bytes packet = AudioPacket(0, frameLength, redundancy);
  packet.erase(packet.begin(), packet.begin() + 4);
  return packet;
}

Bytes Bundle(const Bytes& video, const std::vector<Bytes>& packets) {
  const uint32_t videoLength = static_cast<uint32_t>(video.size());
  Bytes bundle{static_cast<uint8_t>(packets.size()), static_cast<uint8_t>(videoLength >> 24),
               static_cast<uint8_t>(videoLength >> 16), static_cast<uint8_t>(videoLength >> 8),
               static_cast<uint8_t>(videoLength)};
  bundle.insert(bundle.end(), video.begin(), video.end());
  for (const Bytes& packet : packets) bundle.insert(bundle.end(), packet.begin(), packet.end());
  return bundle;
}

}  // namespace

TEST(CallMediaForm, TakesWhatACallsSenderMakesAndNothingNearIt) {
  struct Case {
    const char* what;
    uint8_t datatype;
    Bytes payload;
    bool taken;
  };
  const Bytes twoPackets = Bundle(VideoFrame(), {AudioPacket(60), AudioPacket(120)});
  Bytes lengthened = twoPackets;
  lengthened.push_back(0);
  Bytes shortPacket = AudioPacket(60);
  shortPacket.pop_back();
  const Case cases[] = {
      {"a key frame bundle", kKeyFrameBundleDatatype, twoPackets, true},
      {"another frame's bundle, 20 ms frames, no redundancy", kOtherFrameBundleDatatype,
       Bundle(VideoFrame(176, 144, {0, 0, 1, 0x41, 0x9a}), {AudioPacket(60, 38, 0)}), true},
      {"a frame alone", kKeyFrameDatatype, VideoFrame(), true},
      {"a frame alone, 3-byte start code", kOtherFrameDatatype, VideoFrame(352, 288, {0, 0, 1, 0x41, 0x9a}), true},
      {"an audio packet alone", kAudioPacketDatatypeCode, AudioPacket(60), true},
      {"a legacy audio packet", kLegacyAudioDatatype, LegacyAudioPacket(), true},
      {"a legacy audio packet of 20 ms frames, no redundancy", kLegacyAudioDatatype, LegacyAudioPacket(38, 0), true},
      {"legacy video of a size our codec does not make", kLegacyVideoDatatype, VideoFrame(320, 180), true},
      {"a legacy bundle", kLegacyBundleDatatype, Bundle(VideoFrame(), {LegacyAudioPacket(), LegacyAudioPacket()}),
       true},
      {"a legacy bundle of long-form audio", kLegacyBundleDatatype, twoPackets, false},
      {"a bundle of legacy audio", kKeyFrameBundleDatatype, Bundle(VideoFrame(), {LegacyAudioPacket()}), false},
      {"an audio packet a byte short", kAudioPacketDatatypeCode, shortPacket, false},
      {"legacy video of no width", kLegacyVideoDatatype, VideoFrame(0, 180), false},
      {"a datatype no sender makes", 8, VideoFrame(), false},
      {"a byte more", kKeyFrameBundleDatatype, lengthened, false},
      {"three frames a packet", kKeyFrameBundleDatatype, Bundle(VideoFrame(), {AudioPacket(60, 50, 1, 3)}), false},
      {"frames of 51 bytes", kKeyFrameBundleDatatype, Bundle(VideoFrame(), {AudioPacket(60, 51)}), false},
      {"two redundancy blocks", kKeyFrameBundleDatatype, Bundle(VideoFrame(), {AudioPacket(60, 50, 2)}), false},
      {"a size the codec does not make", kKeyFrameDatatype, VideoFrame(641, 480), false},
      {"a frame of no height", kKeyFrameDatatype, VideoFrame(640, 0), false},
      {"a frame wider than any camera", kKeyFrameDatatype, VideoFrame(4096, 480), false},
      {"no start code", kKeyFrameDatatype, VideoFrame(640, 480, {0, 1, 0, 1, 0x67}), false},
      {"the forbidden bit set", kKeyFrameDatatype, VideoFrame(640, 480, {0, 0, 0, 1, 0xe7}), false},
      {"a bundle whose frame has no start code", kKeyFrameBundleDatatype,
       Bundle(VideoFrame(640, 480, {9, 9, 9, 9}), {AudioPacket(60)}), false},
      {"a bundle of no audio", kKeyFrameBundleDatatype, Bundle(VideoFrame(), {}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCallMediaPayload(c.datatype, c.payload.data(), c.payload.size()), c.taken) << c.what;
  }
  EXPECT_FALSE(IsCallMediaPayload(kKeyFrameDatatype, nullptr, 0));
}

// Random payloads: none passes (each of these forms is below 2^-35; 100,000
// tries would show a form near 2^-16 slipping, as the old length check did at
// 1 in 12). An audio packet alone, at 2^-22, is left out.
TEST(CallMediaForm, RandomBytesDoNotPass) {
  std::mt19937 random(217);
  std::uniform_int_distribution<int> byte(0, 255);
  const uint8_t datatypes[] = {kKeyFrameDatatype,         kOtherFrameDatatype,   kKeyFrameBundleDatatype,
                               kOtherFrameBundleDatatype, kLegacyVideoDatatype,  kLegacyBundleDatatype};
  Bytes payload;
  int taken = 0;
  for (int i = 0; i < 100000; ++i) {
    payload.resize(5 + static_cast<size_t>(i % 400));
    for (uint8_t& b : payload) b = static_cast<uint8_t>(byte(random));
    taken += IsCallMediaPayload(datatypes[i % 6], payload.data(), payload.size()) ? 1 : 0;
  }
  EXPECT_EQ(taken, 0);
}

// The end of a bundle from random bytes, under the number an hour of a
// process's calls reaches: none passes (2^-22 for the packet's form, about
// 2^-10 for its time stamp).
TEST(CallMediaForm, RandomEndsOfBundlesDoNotPass) {
  std::mt19937 random(101);
  std::uniform_int_distribution<int> byte(0, 255);
  constexpr uint32_t kAnHourOfCalls = 3600000;
  Bytes tail;
  int taken = 0;
  for (uint32_t i = 0; i < 200000; ++i) {
    tail.resize(83 + i % 1224);
    for (uint8_t& b : tail) b = static_cast<uint8_t>(byte(random));
    taken += IsCallMediaTail(kOtherFrameBundleDatatype, tail.data(), tail.size(), kAnHourOfCalls + 2 * i) ? 1 : 0;
  }
  EXPECT_EQ(taken, 0);
}
