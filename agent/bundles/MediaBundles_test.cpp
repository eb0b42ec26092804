#include "agent/bundles/MediaBundles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent/bundles/BundleTail.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BE32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

// An audio packet's header: timestamp, 2 frames of `frameLength` bytes and
// `redundancy` blocks.
Bytes AudioHeader(uint32_t timestamp, uint8_t frameLength, uint8_t redundancy) {
  return {static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
          static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp), 2, frameLength, redundancy};
}

// An audio packet: timestamp, 2 frames of 50 bytes, redundancy 1.
Bytes AudioPacket(uint32_t timestamp, uint8_t fill, size_t size = 207) {
  Bytes packet = AudioHeader(timestamp, 50, 1);
  packet.resize(size, fill);
  return packet;
}

// A packet as its senders lay it out.
Bytes SentPacket(uint32_t timestamp, uint8_t frameLength, uint8_t redundancy) {
  Bytes packet = AudioHeader(timestamp, frameLength, redundancy);
  packet.resize(7 + 2u * frameLength * (1u + redundancy), 0x5A);
  return packet;
}

Bytes VideoFrame(size_t size) {
  Bytes frame = {0x01, 0x40, 0x00, 0xF0};  // 320 x 240
  for (size_t i = frame.size(); i < size; ++i) frame.push_back(static_cast<uint8_t>(i));
  return frame;
}

Bytes Bundle(uint8_t count, uint32_t videoLength, const Bytes& video, const std::vector<Bytes>& audio) {
  Bytes bundle = {count};
  const Bytes length = BE32(videoLength);
  bundle.insert(bundle.end(), length.begin(), length.end());
  bundle.insert(bundle.end(), video.begin(), video.end());
  for (const Bytes& packet : audio) bundle.insert(bundle.end(), packet.begin(), packet.end());
  return bundle;
}

job_unit_context Message(uint8_t datatype, const Bytes& payload, uint8_t code = kMediaPacketCode) {
  job_unit_context job;
  job.message_code = code;
  job.datatype = datatype;
  job.group_timestamp = 9000;
  job.Seqnumber = 700;
  job.Sender_ID = 42;
  job.session_ssrc = 77;
  job.auxiliary_value = -2;
  job.is_repeat = 1;
  job.length = static_cast<uint32_t>(payload.size());
  job.data_buffer = static_cast<uint8_t*>(std::malloc(payload.size() + 1));
  std::memcpy(job.data_buffer, payload.data(), payload.size());
  return job;
}

struct Unit {
  uint8_t datatype;
  uint32_t groupTimestamp;
  uint32_t sequence;
  Bytes payload;
  uint32_t successor;
};

struct Split {
  std::vector<Unit> video;
  std::vector<Unit> audio;
};

Split SplitAndFree(job_unit_context job) {
  std::list<job_unit_context> video;
  std::list<job_unit_context> audio;
  SplitMediaBundle(job, video, audio);
  EXPECT_EQ(job.data_buffer, nullptr);
  Split split;
  for (auto [list, out] : {std::pair{&video, &split.video}, std::pair{&audio, &split.audio}}) {
    for (job_unit_context& unit : *list) {
      EXPECT_EQ(unit.Sender_ID, 42u);
      EXPECT_EQ(unit.session_ssrc, 77u);
      EXPECT_EQ(unit.auxiliary_value, -2);
      EXPECT_EQ(unit.is_repeat, 1);
      out->push_back({unit.datatype, unit.group_timestamp, unit.Seqnumber,
                      Bytes(unit.data_buffer, unit.data_buffer + unit.length), unit.successor_seqnumber});
      std::free(unit.data_buffer);
    }
  }
  return split;
}

TEST(MediaBundles, BundleTypeOfAPair) {
  uint8_t bundle = 0;
  EXPECT_TRUE(GetBundleTypeForMedia(10, 50, bundle));
  EXPECT_EQ(bundle, 100);
  EXPECT_TRUE(GetBundleTypeForMedia(10, 51, bundle));
  EXPECT_EQ(bundle, 101);
  EXPECT_FALSE(GetBundleTypeForMedia(5, 50, bundle));
  EXPECT_FALSE(GetBundleTypeForMedia(10, 7, bundle));
}

TEST(MediaBundles, TheExampleBundleSplitsIntoItsFrameAndPacket) {
  const Bytes frame = VideoFrame(1000);
  const Bytes packet = AudioPacket(123456, 0xAB);
  const Bytes bundle = Bundle(1, 1000, frame, {packet});
  ASSERT_EQ(bundle.size(), 1212u);
  EXPECT_EQ(Bytes(bundle.begin(), bundle.begin() + 5), (Bytes{0x01, 0x00, 0x00, 0x03, 0xE8}));
  for (uint8_t datatype : {100, 101}) {
    SCOPED_TRACE(int{datatype});
    const Split split = SplitAndFree(Message(datatype, bundle));
    ASSERT_EQ(split.audio.size(), 1u);
    EXPECT_EQ(split.audio[0].datatype, 10);
    EXPECT_EQ(split.audio[0].payload, packet);
    EXPECT_EQ(split.audio[0].groupTimestamp, 123456u);
    EXPECT_EQ(split.audio[0].sequence, 123456u);
    ASSERT_EQ(split.video.size(), 1u);
    EXPECT_EQ(split.video[0].datatype, datatype == 100 ? 50 : 51);
    EXPECT_EQ(split.video[0].payload, frame);
    EXPECT_EQ(split.video[0].groupTimestamp, 9000u);
  }
}

TEST(MediaBundles, LegacyBundleCountsTimestampsUpFromTheMessageNumber) {
  const Bytes bundle = Bundle(2, 10, VideoFrame(10), {AudioPacket(1, 1, 150), AudioPacket(2, 2, 150)});
  const Split split = SplitAndFree(Message(9, bundle));
  ASSERT_EQ(split.audio.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(split.audio[i].datatype, 5);
    EXPECT_EQ(split.audio[i].groupTimestamp, 9000 + i);
    EXPECT_EQ(split.audio[i].sequence, 700 + i);
    EXPECT_EQ(split.audio[i].payload.size(), 150u);
  }
  ASSERT_EQ(split.video.size(), 1u);
  EXPECT_EQ(split.video[0].datatype, 7);
}

// The sender's media sequence counter moves on by one per datagram (1 after
// 4,294,967,294) and by the ms of sound in each packet that it bundles.
TEST(MediaBundles, AVideoUnitNamesTheSequenceNumberOfItsSendersNextMessage) {
  const Bytes frame = VideoFrame(40);
  const Bytes packet = AudioPacket(60, 1);  // 2 frames of 30 ms
  Bytes shortFrames = AudioPacket(60, 2);
  shortFrames[5] = 38;  // 2 frames of 20 ms
  struct Case {
    const char* what;
    uint8_t datatype;
    Bytes payload;
    uint32_t sequence;
    uint16_t datagrams;
    uint32_t successor;
  };
  const Case cases[] = {
      {"one packet, one datagram", 100, Bundle(1, 40, frame, {packet}), 700, 1, 761},
      {"three packets, two datagrams", 101, Bundle(3, 40, frame, {packet, packet, packet}), 700, 2, 882},
      {"20 ms frames", 101, Bundle(2, 40, frame, {shortFrames, shortFrames}), 700, 1, 781},
      {"the counter wraps", 100, Bundle(1, 40, frame, {packet}), 0xFFFFFFFDu, 3, 62},
      {"a frame sent alone", 51, frame, 700, 3, 703},
      {"a legacy bundle", 9, Bundle(1, 40, frame, {packet}), 700, 1, 0},
      {"legacy video", 7, frame, 700, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    job_unit_context message = Message(c.datatype, c.payload);
    message.Seqnumber = c.sequence;
    message.fragment_count = c.datagrams;
    const Split split = SplitAndFree(message);
    ASSERT_EQ(split.video.size(), 1u);
    EXPECT_EQ(split.video[0].successor, c.successor);
    EXPECT_EQ(split.video[0].sequence, c.sequence);
  }
  EXPECT_EQ(AudioPacketMilliseconds(10, packet.data(), packet.size()), 60u);
  EXPECT_EQ(AudioPacketMilliseconds(10, packet.data(), 6), 0u);
}

// Every refused bundle is freed whole (LeakSanitizer watches) and yields
// nothing.
TEST(MediaBundles, MalformedBundlesAreDropped) {
  const Bytes frame = VideoFrame(20);
  struct Case {
    const char* what;
    Bytes payload;
  };
  const Case cases[] = {
      {"N = 3 with 300 audio bytes", Bundle(3, 20, frame, {Bytes(300, 7)})},
      {"V = 0", Bundle(1, 0, {}, {AudioPacket(1, 1)})},
      {"N = 0", Bundle(0, 20, frame, {AudioPacket(1, 1)})},
      {"V = 0x80000000", Bundle(1, 0x80000000u, frame, {AudioPacket(1, 1)})},
      {"V + 5 = L", Bundle(1, 20, frame, {})},
      {"V beyond the message", Bundle(1, 0x7FFFFFFFu, frame, {AudioPacket(1, 1)})},
      {"five bytes only", Bytes{1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Split split = SplitAndFree(Message(100, c.payload));
    EXPECT_TRUE(split.audio.empty());
    EXPECT_TRUE(split.video.empty());
  }
}

TEST(MediaBundles, SingleUnitsPassUnchangedAndOtherMessagesAreFreed) {
  struct Case {
    uint8_t code;
    uint8_t datatype;
    size_t audio;
    size_t video;
  };
  for (const Case& c : {Case{217, 10, 1, 0}, Case{217, 5, 1, 0}, Case{217, 50, 0, 1}, Case{217, 51, 0, 1},
                        Case{217, 7, 0, 1}, Case{217, 3, 0, 0}, Case{216, 10, 0, 0}}) {
    SCOPED_TRACE(int{c.datatype});
    const Bytes payload = {1};  // a single byte is passed on as it is
    const Split split = SplitAndFree(Message(c.datatype, payload, c.code));
    EXPECT_EQ(split.audio.size(), c.audio);
    EXPECT_EQ(split.video.size(), c.video);
    for (const Unit& unit : split.audio) EXPECT_EQ(unit.payload, payload);
  }
  job_unit_context empty;
  std::list<job_unit_context> video;
  std::list<job_unit_context> audio;
  SplitMediaBundle(empty, video, audio);
  EXPECT_TRUE(video.empty() && audio.empty());
}

// The last `length` bytes of a bundle, numbered 9000, as the reassembler
// hands on the end of a message whose beginning was lost.
job_unit_context TailOf(uint8_t datatype, const Bytes& bundle, size_t length) {
  job_unit_context tail = Message(datatype, Bytes(bundle.end() - static_cast<std::ptrdiff_t>(length), bundle.end()));
  tail.tail_offset = static_cast<uint32_t>(bundle.size() - length);
  return tail;
}

// Each case gives the bundle's audio packets, how many of its last bytes
// arrived, and the time stamps of the audio units that they yield.
TEST(MediaBundles, TheEndOfABundleYieldsTheAudioPacketsThatItHoldsWhole) {
  struct Case {
    const char* what;
    std::vector<Bytes> packets;
    size_t tailLength;
    std::vector<uint32_t> timestamps;
  };
  const Bytes p1 = SentPacket(8940, 50, 1);
  const Bytes p2 = SentPacket(9000, 50, 1);
  const Case cases[] = {
      {"one packet and some of the frame", {p2}, 300, {9000}},
      {"two packets", {p1, p2}, 500, {8940, 9000}},
      {"the first of two cut", {p1, p2}, 300, {9000}},
      {"the packet cut", {p2}, 150, {}},
      {"no redundancy block", {SentPacket(9000, 50, 0)}, 1000, {9000}},
      {"20 ms frames", {SentPacket(9000, 38, 1), SentPacket(9040, 38, 1)}, 400, {9000, 9040}},
      {"20 ms frames without redundancy", {SentPacket(9000, 38, 0)}, 90, {9000}},
      {"timed just within the lead over the number", {SentPacket(9000 + kMostLeadMs, 50, 1)}, 300,
       {9000 + kMostLeadMs}},
      {"timed further above the number than a sender gets", {SentPacket(9001 + kMostLeadMs, 50, 1)}, 300, {}},
      {"not a packet's form", {AudioPacket(9000, 1, 208)}, 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bundle = Bundle(static_cast<uint8_t>(c.packets.size()), 1000, VideoFrame(1000), c.packets);
    const Split split = SplitAndFree(TailOf(101, bundle, c.tailLength));
    EXPECT_TRUE(split.video.empty());
    std::vector<uint32_t> timestamps;
    for (const Unit& unit : split.audio) {
      EXPECT_EQ(unit.datatype, 10);
      EXPECT_EQ(unit.sequence, unit.groupTimestamp);
      timestamps.push_back(unit.groupTimestamp);
    }
    EXPECT_EQ(timestamps, c.timestamps);
  }
  // Only a current bundle's end is read so.
  const Bytes bundle = Bundle(1, 1000, VideoFrame(1000), {p2});
  for (uint8_t datatype : {9, 10, 50, 51}) {
    const Split split = SplitAndFree(TailOf(datatype, bundle, 300));
    EXPECT_TRUE(split.audio.empty() && split.video.empty()) << int{datatype};
  }
}

TEST(MediaBundles, ReadersRefuseWhatDoesNotHoldItsHeader) {
  const Bytes packet = AudioPacket(0x01020304, 9);
  AudioChunkHeader audio;
  ASSERT_TRUE(ReadAudioChunkHeader(10, packet.data(), packet.size(), audio));
  EXPECT_EQ(audio.headerLength, 7u);
  EXPECT_EQ(audio.timestamp, 0x01020304u);
  EXPECT_EQ(audio.frameCount, 2);
  EXPECT_EQ(audio.frameLength, 50);
  EXPECT_EQ(audio.redundancy, 1);
  EXPECT_EQ(audio.payloadLength, 100u);
  EXPECT_TRUE(ReadAudioChunkHeader(10, packet.data(), 107, audio));
  EXPECT_FALSE(ReadAudioChunkHeader(10, packet.data(), 106, audio));  // 2 x 50 announced
  for (size_t size = 0; size <= 6; ++size) EXPECT_FALSE(ReadAudioChunkHeader(10, packet.data(), size, audio)) << size;
  const Bytes legacy = {0, 0, 1};  // no frames announced
  for (size_t size = 0; size <= 2; ++size) EXPECT_FALSE(ReadAudioChunkHeader(5, legacy.data(), size, audio)) << size;
  ASSERT_TRUE(ReadAudioChunkHeader(5, legacy.data(), 3, audio));
  EXPECT_EQ(audio.headerLength, 3u);
  EXPECT_FALSE(ReadAudioChunkHeader(10, nullptr, 207, audio));

  const Bytes frame = VideoFrame(10);
  VideoChunkHeader video;
  for (size_t size = 0; size <= 3; ++size) EXPECT_FALSE(ReadVideoChunkHeader(frame.data(), size, video)) << size;
  EXPECT_FALSE(ReadVideoChunkHeader(nullptr, 10, video));
  ASSERT_TRUE(ReadVideoChunkHeader(frame.data(), 10, video));
  EXPECT_EQ(video.width, 320);
  EXPECT_EQ(video.height, 240);
  EXPECT_EQ(video.payloadOffset, 4u);
  EXPECT_EQ(video.payloadLength, 6u);
}

}  // namespace
