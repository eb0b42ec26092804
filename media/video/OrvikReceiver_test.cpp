#include "media/video/OrvikReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/media/video/TestFramePackets.h"

namespace {

constexpr int64_t kStart = 1700000000;
constexpr int kSmallBytes = 176 * 144 * 3;  // 76,032
constexpr int kCifBytes = 352 * 288 * 3;    // 304,128

// A receiver on a clock that the test moves.
struct ClockedReceiver {
  int64_t now = kStart;
  OrvikReceiver receiver{[this] { return now; }};
};

double PsnrDb(const Bytes& a, const uint8_t* b) {
  double squared = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squared += d * d;
  }
  return squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / squared);
}

Bytes WithHeader(int width, int height, const Bytes& packet) {
  return FramePacket(width, height, packet.data() + 4, packet.size() - 4);
}

TEST(OrvikReceiver, OpensTheDecoderPerAnnouncedSizeAndRefusesBadHeaders) {
  const std::vector<Bytes> small = EncodedFramePackets(176, 144, 1);
  const std::vector<Bytes> cif = EncodedFramePackets(352, 288, 4);
  ASSERT_EQ(1u, small.size());
  ASSERT_EQ(4u, cif.size());
  const struct {
    const char* what;
    Bytes packet;
    int result;
    int decoderOpens;
    int width, height;
  } steps[] = {
      {"first packet opens", small[0], kSmallBytes, 1, 176, 144},
      {"another size reopens", cif[0], kCifBytes, 2, 352, 288},
      // A reopened decoder would have lost the stream's parameter sets and
      // could not decode a frame that is not a key frame.
      {"same size keeps the decoder", cif[1], kCifBytes, 2, 352, 288},
      {"unsupported size", WithHeader(800, 600, cif[2]), -1, 2, 352, 288},
      {"decoder as it was", cif[2], kCifBytes, 2, 352, 288},
      {"four bytes", Bytes{0x01, 0x60, 0x01, 0x20}, -1, 2, 352, 288},
      {"header only, cut", Bytes{0x01, 0x60}, -1, 2, 352, 288},
      {"after the refusals", cif[3], kCifBytes, 2, 352, 288},
  };
  ClockedReceiver clocked;
  OrvikReceiver& receiver = clocked.receiver;
  for (const auto& step : steps) {
    EXPECT_EQ(step.result, receiver.DecodeFrame(step.packet.data(), step.packet.size())) << step.what;
    EXPECT_EQ(step.decoderOpens, receiver.DecoderOpens()) << step.what;
    EXPECT_EQ(step.width, receiver.Width()) << step.what;
    EXPECT_EQ(step.height, receiver.Height()) << step.what;
  }
  EXPECT_EQ(-1, receiver.DecodeFrame(nullptr, 100));
}

// The controller's path leaves the picture in the decoder's planes and
// makes no 24-bit copy; DecodeFrame, the path of those who take 24 bits,
// converts the very same picture.
TEST(OrvikReceiver, DecodedPlanesHoldThePictureAndOnlyDecodeFrameConvertsIt) {
  const std::vector<Bytes> packets = EncodedFramePackets(352, 288, 3);
  ASSERT_EQ(3u, packets.size());
  ClockedReceiver planes;
  ClockedReceiver converting;
  for (const Bytes& packet : packets) {
    ASSERT_TRUE(planes.receiver.DecodeVideoPacket(51, packet.data(), packet.size()));
    ASSERT_EQ(kCifBytes, converting.receiver.DecodeFrame(packet.data(), packet.size()));
  }
  EXPECT_EQ(nullptr, planes.receiver.Picture());
  const I420View& decoded = planes.receiver.DecodedPicture();
  ASSERT_FALSE(decoded.Empty());
  EXPECT_EQ(352, decoded.width);
  EXPECT_EQ(288, decoded.height);
  Bytes bgr(kCifBytes);
  ASSERT_TRUE(I420ToBGR24(decoded, bgr.data()));
  EXPECT_EQ(0, std::memcmp(bgr.data(), converting.receiver.Picture(), kCifBytes));
  // Sharp colour bars lose some colour to 4:2:0 sampling; a stale or foreign
  // picture scores far lower.
  EXPECT_GE(PsnrDb(ScaledPatternFrame(2, 352, 288), bgr.data()), 27.0);

  const Bytes cut = {0x01, 0x60, 0x01};
  EXPECT_FALSE(planes.receiver.DecodeVideoPacket(51, cut.data(), cut.size()));
  EXPECT_TRUE(planes.receiver.DecodedPicture().Empty());
}

// A picture shown at the announced size would be read past its end, or show
// part of the buffer as garbage.
TEST(OrvikReceiver, PictureOfAnotherSizeThanAnnouncedIsRefused) {
  const struct {
    int width, height, announcedWidth, announcedHeight;
  } cases[] = {{176, 144, 352, 288}, {352, 288, 176, 144}, {128, 96, 704, 576}};
  for (const auto& c : cases) {
    const std::vector<Bytes> packets = EncodedFramePackets(c.width, c.height, 3, c.announcedWidth, c.announcedHeight);
    ASSERT_EQ(3u, packets.size());
    ClockedReceiver decoding;
    OrvikReceiverBase queueing([] { return kStart; });
    for (const Bytes& packet : packets) {
      EXPECT_EQ(OrvikReceiverBase::kPictureSizeMismatch, decoding.receiver.DecodeFrame(packet.data(), packet.size()))
          << c.width << " x " << c.height << " as " << c.announcedWidth << " x " << c.announcedHeight;
      EXPECT_FALSE(queueing.DecodeAndQueueFrame(51, packet.data(), packet.size()));
    }
    EXPECT_TRUE(queueing.Frames().empty());
    EXPECT_EQ(0u, queueing.FramesQueued());
    EXPECT_EQ(0u, queueing.BytesQueued());
  }
}

TEST(OrvikReceiverBase, QueuesDecodedPicturesAtTheirSize) {
  OrvikReceiverBase receiver([] { return kStart; });
  const std::vector<Bytes> small = EncodedFramePackets(176, 144, 2);
  const std::vector<Bytes> cif = EncodedFramePackets(352, 288, 1);
  ASSERT_EQ(2u, small.size());
  ASSERT_EQ(1u, cif.size());
  EXPECT_TRUE(receiver.DecodeAndQueueFrame(50, small[0].data(), small[0].size()));
  EXPECT_TRUE(receiver.DecodeAndQueueFrame(51, small[1].data(), small[1].size()));
  EXPECT_TRUE(receiver.DecodeAndQueueFrame(50, cif[0].data(), cif[0].size()));
  ASSERT_EQ(3u, receiver.Frames().size());
  EXPECT_EQ(3u, receiver.FramesQueued());
  EXPECT_EQ(static_cast<uint32_t>(2 * kSmallBytes + kCifBytes), receiver.BytesQueued());
  const ImageUnit& last = receiver.Frames().back();
  EXPECT_EQ(352, last.width);
  EXPECT_EQ(288, last.height);
  ASSERT_EQ(static_cast<uint32_t>(kCifBytes), last.length);
  EXPECT_EQ(0, std::memcmp(last.data_buffer, receiver.Picture(), kCifBytes));
  EXPECT_EQ(176, receiver.Frames().front().width);
  EXPECT_EQ(static_cast<uint32_t>(kSmallBytes), receiver.Frames().front().length);

  receiver.ClearFrames();
  EXPECT_TRUE(receiver.Frames().empty());
}

TEST(OrvikReceiverBase, QueuesEncodedFramesWithinLimits) {
  OrvikReceiverBase receiver([] { return kStart; });
  const Bytes good = FramePacket(176, 144, reinterpret_cast<const uint8_t*>("\0\0\0\1\x67"), 5);
  Bytes tooLong(OrvikReceiverBase::kMaxQueuedPacketBytes + 1, 0);
  tooLong[0] = 0;
  tooLong[1] = 176;
  tooLong[3] = 144;
  const struct {
    const char* what;
    Bytes packet;
    size_t frames;
    uint32_t dropped;
  } steps[] = {
      {"header only", Bytes{0, 176, 0, 144}, 0, 0},
      {"unsupported size", FramePacket(800, 600, good.data() + 4, 5), 0, 1},
      {"too long", tooLong, 0, 2},
      {"queued", good, 1, 2},
  };
  for (const auto& step : steps) {
    receiver.QueueEncodedFrame(51, step.packet.data(), step.packet.size());
    EXPECT_EQ(step.frames, receiver.Frames().size()) << step.what;
    EXPECT_EQ(step.dropped, receiver.DroppedPackets()) << step.what;
  }
  const ImageUnit& frame = receiver.Frames().front();
  EXPECT_EQ(51, frame.datatype);
  EXPECT_EQ(176, frame.width);
  EXPECT_EQ(144, frame.height);
  ASSERT_EQ(5u, frame.length);
  EXPECT_EQ(0, std::memcmp(frame.data_buffer, good.data() + 4, 5));
  EXPECT_EQ(5u, receiver.BytesQueued());
}

TEST(OrvikReceiver, IdleMoreThanTwelveSecondsAfterTheLastPacket) {
  ClockedReceiver clocked;
  OrvikReceiver& receiver = clocked.receiver;
  receiver.Open(7, 9, "Visit");
  clocked.now += 20;
  EXPECT_TRUE(receiver.IsIdle());
  const Bytes cut = {0, 176, 0};
  receiver.DecodeVideoPacket(51, cut.data(), cut.size());  // even a refused packet is activity
  clocked.now += 12;
  EXPECT_FALSE(receiver.IsIdle());
  clocked.now += 1;
  EXPECT_TRUE(receiver.IsIdle());
}

TEST(OrvikReceiver, CloseReleasesAndALaterPacketDecodesAgain) {
  ClockedReceiver clocked;
  OrvikReceiver& receiver = clocked.receiver;
  receiver.Open(7, 9, "Visit");
  const std::vector<Bytes> packets = EncodedFramePackets(176, 144, 1);
  ASSERT_EQ(1u, packets.size());
  ASSERT_TRUE(receiver.DecodeVideoPacket(50, packets[0].data(), packets[0].size()));
  receiver.Close();
  EXPECT_EQ(nullptr, receiver.Picture());
  EXPECT_TRUE(receiver.DecodedPicture().Empty());
  EXPECT_EQ("", receiver.Label());
  EXPECT_EQ(kSmallBytes, receiver.DecodeFrame(packets[0].data(), packets[0].size()));
}

TEST(OrvikReceiver, RegisterPlayerNeedsSenderAndSession) {
  const struct {
    uint32_t sender, session;
    bool registered;
  } cases[] = {{7, 0, false}, {0, 9, false}, {7, 9, true}};
  for (const auto& c : cases) {
    ClockedReceiver clocked;
    clocked.receiver.Open(c.sender, c.session, "Visit");
    clocked.receiver.Deactivate();
    std::unique_ptr<PlayerRecord> record = clocked.receiver.RegisterPlayer("/tmp/main.log", 3, 7, 61115, 2, 25, -1);
    EXPECT_EQ(c.registered, record != nullptr) << c.sender << " / " << c.session;
    EXPECT_EQ(c.registered, clocked.receiver.IsActive());
  }

  ClockedReceiver clocked;
  clocked.receiver.Open(7, 9, "Visit");
  std::unique_ptr<PlayerRecord> record = clocked.receiver.RegisterPlayer("/tmp/main.log", 3, 8, 61115, 2, 25, -1);
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(3u, record->receiverId);
  EXPECT_EQ(8u, record->senderId);
  EXPECT_EQ(9u, record->sessionId);
  EXPECT_EQ(61115u, record->port);
  EXPECT_EQ("Visit", record->label);
  EXPECT_EQ(25, record->optionsCode);
  EXPECT_EQ(-1, record->spareValue);
  EXPECT_EQ(2, record->screenNumber);
  EXPECT_EQ("/tmp/main.log", record->logPath);
  for (uint8_t byte : record->furtherFields) EXPECT_EQ(0, byte);
  EXPECT_EQ(2, clocked.receiver.ScreenNumber());
  EXPECT_EQ(3u, clocked.receiver.ReceiverId());
  EXPECT_EQ(8u, clocked.receiver.GetSenderId());
}

TEST(OrvikReceiver, UpdatePeerInfo) {
  ClockedReceiver clocked;
  OrvikReceiver& receiver = clocked.receiver;
  const struct {
    const char* text;
    const char* user;
    uint16_t port;
    const char* address;
    bool changed;
    const char* storedUser;
    uint16_t storedPort;
    const char* storedAddress;
  } steps[] = {
      {"peer one", "Ann", 5000, "10.0.0.2", true, "Ann", 5000, "10.0.0.2"},
      {"peer one", "B", 6000, "", false, "Ann", 5000, "10.0.0.2"},
      {"", "Bob", 6000, "10.0.0.3", false, "Bob", 5000, "10.0.0.3"},
      {"peer two", "", 0, "", true, "Bob", 5000, "10.0.0.3"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(step.changed, receiver.UpdatePeerInfo(step.text, step.user, step.port, step.address)) << step.text;
    EXPECT_EQ(step.text, receiver.PeerText());
    EXPECT_EQ(step.storedUser, receiver.UserName());
    EXPECT_EQ(step.storedPort, receiver.PeerPort());
    EXPECT_EQ(step.storedAddress, receiver.PeerAddress());
  }

  // An inactive receiver keeps its address and name but still follows the text.
  receiver.Deactivate();
  EXPECT_TRUE(receiver.UpdatePeerInfo("peer three", "Carl", 7000, "10.0.0.4"));
  EXPECT_EQ("Bob", receiver.UserName());
  EXPECT_EQ("10.0.0.3", receiver.PeerAddress());
}

}  // namespace
