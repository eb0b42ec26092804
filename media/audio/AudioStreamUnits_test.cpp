// The receiving half of the audio engine: packets of remote senders through
// AddIncomingPackets and the renderer's fetch pass, with a clock of whole
// seconds that the test sets. What a pass must play is told by a second
// codec fed the packets the unit should have decoded, in the same order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "media/audio/AudioInOutStreamManager.h"
#include "media/audio/AudioMix.h"
#include "media/audio/AudioPacket.h"
#include "media/audio/AudioStreamUnit.h"
#include "media/audio/SpeechCodec.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

constexpr uint32_t kSender = 7;
constexpr uint32_t kSession = 9;
constexpr int64_t kStart = 1000;

class PlayingEngine : public AudioInOutStreamManager {
 public:
  void SetPlaying(bool on) { playing_.store(on); }
};

Samples Tone(double frequency, int count, double amplitude = 8000) {
  Samples samples(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * frequency * i / 8000));
  }
  return samples;
}

// A 207-byte packet of 60 ms of a tone that tells its timestamp apart.
Bytes TonePacket(uint32_t timestamp) {
  SpeechCodec encoder(1);
  AudioFrameList frames;
  const Samples chunk = Tone(200 + (timestamp % 1200), 480);
  EXPECT_TRUE(encoder.EncodeBuffer(chunk.data(), 960, 480, frames));
  AudioFrameSlot pair[2] = {frames.front(), frames.back()};
  AudioFrameSlot previous[2];
  Bytes packet(AudioPacketBytes(50, 1));
  WriteAudioPacket(packet.data(), timestamp, 50, 1, pair, previous);
  return packet;
}

job_unit_context Job(const Bytes& payload, uint32_t sequence, int64_t created, uint8_t datatype = 10,
                     uint32_t sender = kSender) {
  job_unit_context job;
  job.datatype = datatype;
  job.Seqnumber = sequence;
  job.created = created;
  job.Sender_ID = sender;
  job.session_ssrc = kSession;
  job.length = static_cast<uint32_t>(payload.size());
  // An exact-size copy: a read past the packet lands outside its block.
  job.data_buffer = static_cast<uint8_t*>(std::malloc(std::max<size_t>(payload.size(), 1)));
  std::memcpy(job.data_buffer, payload.data(), payload.size());
  return job;
}

// A packet slot that the codec filled in with its concealment, where a list
// of packets names their timestamps.
constexpr uint32_t kConcealed = 0;

// The two frames a second codec gives for the last of `packets`, decoded
// in order; an empty packet stands for a concealed slot.
Samples ReferenceDecode(const std::vector<Bytes>& packets) {
  SpeechCodec decoder(1);
  Samples heard(480);
  for (const Bytes& packet : packets) {
    const bool concealed = packet.empty();
    const int mode = concealed ? 0 : 1;
    EXPECT_EQ(decoder.Decode(concealed ? nullptr : packet.data() + 7, 50, heard.data(), mode), 240);
    EXPECT_EQ(decoder.Decode(concealed ? nullptr : packet.data() + 57, 50, heard.data() + 240, mode), 240);
  }
  return heard;
}

double Rms(const int16_t* samples, size_t count) {
  double energy = 0;
  for (size_t i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(energy / static_cast<double>(count));
}

double Rms(const Samples& samples) { return Rms(samples.data(), samples.size()); }

// One renderer pass: the frames it hands to the renderer, joined.
Samples PlayPass(AudioInOutStreamManager& engine) {
  RenderFrameQueue frames;
  AudioInOutStreamManager::OnFetchFrames(&engine, frames);
  Samples played;
  for (int16_t* frame : frames) {
    played.insert(played.end(), frame, frame + 240);
    std::free(frame);
  }
  return played;
}

class StreamUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.SetLogPath(log_);
    engine_.SetSecondsClock([this] { return now_; });
    engine_.SetPlaying(true);
  }

  void Arrive(std::vector<job_unit_context> jobs) {
    std::list<job_unit_context> list(jobs.begin(), jobs.end());
    engine_.AddIncomingPackets(list);
    EXPECT_TRUE(list.empty());
  }

  Samples Pass() { return PlayPass(engine_); }

  // The log without the time stamps ("2026.01.31.12.00.00  ") of its
  // entries.
  std::string LogTexts() const {
    const std::string log = ReadWholeFile(log_);
    const std::string shape = "dddd.dd.dd.dd.dd.dd  ";
    std::string texts;
    for (size_t i = 0; i < log.size();) {
      size_t matched = 0;
      while (matched < shape.size() && i + matched < log.size() &&
             (shape[matched] == 'd' ? std::isdigit(static_cast<unsigned char>(log[i + matched])) != 0
                                    : log[i + matched] == shape[matched])) {
        ++matched;
      }
      if (matched == shape.size()) {
        i += matched;
      } else {
        texts += log[i++];
      }
    }
    return texts;
  }

  ScratchFolder folder_;
  std::string log_ = folder_.File("audio.log");
  int64_t now_ = kStart;
  PlayingEngine engine_;
};

// One step of a case: at second `at`, these packets arrive (by timestamp;
// a fixture instead of a tone where `fixtures` names one), then one pass
// runs; it must play the last of the packets `decoded` lists, after a
// second codec decoded all of them in order (concealing a kConcealed one),
// or silence when none. A concealed slot must also carry on the sound of
// the pass before it: at half its level after real audio, at a quarter
// after another concealed slot.
struct Fixture {
  uint32_t timestamp;
  Bytes payload;
  uint8_t datatype;
};

struct Step {
  int64_t at;
  std::vector<uint32_t> arrive;
  std::vector<uint32_t> decoded;
  std::vector<Fixture> fixtures = {};
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

Bytes WithHeader(uint8_t count, uint8_t length, uint8_t redundancy) {
  Bytes packet = TonePacket(60);
  packet[4] = count;
  packet[5] = length;
  packet[6] = redundancy;
  return packet;
}

Bytes Cut(size_t size) {
  Bytes packet = TonePacket(60);
  packet.resize(size);
  return packet;
}

TEST_F(StreamUnits, PacketSequencesPlayByTheUnitRules) {
  const Bytes legacy102 = [] {
    Bytes packet = TonePacket(60);
    return Bytes(packet.begin() + 4, packet.begin() + 106);  // 3-byte header announcing 2 x 50 in 102 bytes
  }();
  const std::vector<Case> cases = {
      {"a new sender's first three passes are silent, the fourth plays the oldest of four",
       {{0, {60}, {}}, {0, {120}, {}}, {0, {180}, {}}, {0, {240}, {60}}, {0, {}, {60, 120}}}},
      {"nine queued: six decoded in one pass, the sixth heard, three kept",
       {{0, {60, 120, 180, 240, 300, 360, 420, 480, 540}, {60, 120, 180, 240, 300, 360}},
        {0, {}, {60, 120, 180, 240, 300, 360, 420}},
        {0, {}, {60, 120, 180, 240, 300, 360, 420, 480}},
        {0, {}, {60, 120, 180, 240, 300, 360, 420, 480, 540}},
        {0, {}, {60, 120, 180, 240, 300, 360, 420, 480, 540, kConcealed}}}},
      {"a sender that stops: three slots concealed, then late, then a loss whose two silence packets play "
       "before the next real one",
       {{0, {60, 120, 180, 240}, {60}},
        {0, {}, {60, 120}},
        {0, {}, {60, 120, 180}},
        {0, {}, {60, 120, 180, 240}},
        {0, {}, {60, 120, 180, 240, kConcealed}},
        {0, {}, {60, 120, 180, 240, kConcealed, kConcealed}},
        {0, {}, {60, 120, 180, 240, kConcealed, kConcealed, kConcealed}},
        {0, {}, {}},
        {0, {}, {}},
        {0, {480}, {}},
        {0, {}, {}},
        {0, {}, {60, 120, 180, 240, kConcealed, kConcealed, kConcealed, 480}}}},
      {"one packet missing: its slot is concealed and the next packet plays in its own slot",
       {{0, {60, 120, 180, 240}, {60}},
        {0, {300}, {60, 120}},
        {0, {}, {60, 120, 180}},
        {0, {420}, {60, 120, 180, 240}},
        {0, {480}, {60, 120, 180, 240, 300}},
        {0, {540}, {60, 120, 180, 240, 300, kConcealed}},
        {0, {600}, {60, 120, 180, 240, 300, kConcealed, 420}},
        {0, {}, {60, 120, 180, 240, 300, kConcealed, 420, 480}}}},
      {"five packets missing: three slots concealed, then the next packet the unit holds plays",
       {{0, {60, 120, 180, 240}, {60}},
        {0, {300}, {60, 120}},
        {0, {}, {60, 120, 180}},
        {0, {}, {60, 120, 180, 240}},
        {0, {}, {60, 120, 180, 240, 300}},
        {0, {}, {60, 120, 180, 240, 300, kConcealed}},
        {0, {}, {60, 120, 180, 240, 300, kConcealed, kConcealed}},
        {0, {660}, {60, 120, 180, 240, 300, kConcealed, kConcealed, kConcealed}},
        {0, {720}, {60, 120, 180, 240, 300, kConcealed, kConcealed, kConcealed, 660}}}},
      {"packets that arrive after their slots were concealed are dropped; the next plays on time",
       {{0, {60, 120, 180, 240}, {60}},
        {0, {}, {60, 120}},
        {0, {}, {60, 120, 180}},
        {0, {}, {60, 120, 180, 240}},
        {0, {}, {60, 120, 180, 240, kConcealed}},
        {0, {}, {60, 120, 180, 240, kConcealed, kConcealed}},
        {0, {360, 300, 420}, {60, 120, 180, 240, kConcealed, kConcealed, 420}},
        {0, {360}, {60, 120, 180, 240, kConcealed, kConcealed, 420, kConcealed}}}},
      {"packets reordered within the cushion play in order, none concealed, even one that comes just in time",
       {{0, {60, 180, 120, 300}, {60}},
        {0, {360}, {60, 120}},
        {0, {420}, {60, 120, 180}},
        {0, {240}, {60, 120, 180, 240}},
        {0, {}, {60, 120, 180, 240, 300}}}},
      {"a fresh unit conceals nothing: not a packet missing before the first one heard",
       {{0, {120, 180, 240, 300}, {120}}, {0, {}, {120, 180}}}},
      {"a fresh unit conceals nothing: not a dry pass after packets that never decoded",
       {{0, {}, {}, {{60, Cut(106), 10}, {120, Cut(106), 10}, {180, Cut(106), 10}, {240, Cut(106), 10}}},
        {0, {}, {}},
        {0, {}, {}},
        {0, {}, {}},
        {0, {}, {}},
        {0, {}, {}}}},
      {"a copy of a queued packet (a bundle's end, then the whole bundle) plays once and takes no place in the "
       "cushion; one after its slot is dropped",
       {{0, {60, 120, 120, 180, 240}, {60}},
        {0, {}, {60, 120}},
        {0, {180}, {60, 120, 180}},
        {0, {}, {60, 120, 180, 240}}}},
      {"out of order: 120, 60, 180 play as 60, 120, 180",
       {{0, {120, 60, 180, 240}, {60}}, {0, {}, {60, 120}}, {0, {}, {60, 120, 180}}}},
      {"bad headers play as silence and do not reach the decoder",
       {{0,
         {240},
         {},
         {{60, WithHeader(3, 50, 1), 10}, {120, WithHeader(2, 40, 1), 10}, {180, WithHeader(2, 50, 2), 10}}},
        {0, {}, {}},
        {0, {}, {}},
        {0, {}, {240}}}},
      {"packets shorter than their header and frames play as silence",
       {{0, {}, {}, {{60, Cut(1), 10}, {120, Cut(6), 10}, {180, Cut(106), 10}, {240, legacy102, 5}}},
        {0, {}, {}},
        {0, {}, {}},
        {0, {300}, {}},
        {0, {}, {300}}}},
      {"a packet taken in more than 3 s before its turn plays as silence, not the previous output",
       {{0, {60, 120, 180, 240}, {60}},
        {3, {300}, {60, 120}},
        {4, {}, {}},
        {4, {}, {}},
        {4, {}, {60, 120, 300}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingEngine engine;
    engine.SetLogPath(log_);
    int64_t now = kStart;
    engine.SetSecondsClock([&now] { return now; });
    engine.SetPlaying(true);
    std::map<uint32_t, Bytes> sent;
    Samples before;
    bool concealedBefore = false;
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE("pass " + std::to_string(s + 1));
      const Step& step = c.steps[s];
      now = kStart + step.at;
      std::list<job_unit_context> jobs;
      for (const Fixture& fixture : step.fixtures) {
        jobs.push_back(Job(fixture.payload, fixture.timestamp, now, fixture.datatype));
      }
      for (uint32_t timestamp : step.arrive) {
        sent[timestamp] = TonePacket(timestamp);
        jobs.push_back(Job(sent[timestamp], timestamp, now));
      }
      engine.AddIncomingPackets(jobs);
      const Samples played = PlayPass(engine);
      std::vector<Bytes> decoded;
      for (uint32_t timestamp : step.decoded) decoded.push_back(timestamp == kConcealed ? Bytes() : sent.at(timestamp));
      const Samples expected = decoded.empty() ? Samples(480, 0) : ReferenceDecode(decoded);
      ASSERT_EQ(played, expected);
      const bool concealed = !step.decoded.empty() && step.decoded.back() == kConcealed;
      if (concealed) {
        // The codec's guess carries the sound on and fades it over the run.
        EXPECT_GT(Rms(played), Rms(before) / (concealedBefore ? 4 : 2));
      }
      before = played;
      concealedBefore = concealed;
    }
  }
}

// A sender's microphone: one encoder over a continuous signal, 60 ms per
// packet, each packet carrying the previous pair as redundancy.
class SignalSender {
 public:
  explicit SignalSender(std::function<int16_t()> signal) : signal_(std::move(signal)) {}
  Bytes Next() {
    Samples chunk(480);
    for (int16_t& sample : chunk) sample = signal_();
    AudioFrameList frames;
    EXPECT_TRUE(encoder_.EncodeBuffer(chunk.data(), 960, 480, frames));
    AudioFrameSlot pair[2] = {frames.front(), frames.back()};
    Bytes packet(AudioPacketBytes(50, 1));
    WriteAudioPacket(packet.data(), timestamp_, 50, 1, pair, previous_);
    std::copy(pair, pair + 2, previous_);
    timestamp_ += 60;
    return packet;
  }
  uint32_t Timestamp() const { return timestamp_; }

 private:
  std::function<int16_t()> signal_;
  SpeechCodec encoder_{1};
  AudioFrameSlot previous_[2];
  uint32_t timestamp_ = 60;
};

std::function<int16_t()> SteadyTone(double frequency) {
  return [frequency, n = int64_t{0}]() mutable {
    return static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * static_cast<double>(n++) / 8000));
  };
}

// Rises from 300 to 3300 Hz over 1.5 s, again and again: a signal whose next
// 60 ms concealment cannot guess from the last.
std::function<int16_t()> Sweep() {
  return [phase = 0.0, n = int64_t{0}]() mutable {
    const double frequency = 300 + 3000 * static_cast<double>(n++ % 12000) / 12000;
    phase = std::fmod(phase + 2 * M_PI * frequency / 8000, 2 * M_PI);
    return static_cast<int16_t>(8000 * std::sin(phase));
  };
}

// A sender's stream through random loss, one packet per pass after the
// first four, with the first never lost.
struct LossRun {
  std::vector<Samples> played;  // one pass's 480 samples each
  std::vector<Samples> sent;     // each packet as a lossless decoder hears it
  std::vector<bool> lost;
  std::string log;               // with the unit's statistics
};

LossRun RunThroughLoss(std::function<int16_t()> signal, int lossPermille, uint32_t seed, int passes = 1000) {
  ScratchFolder folder;
  PlayingEngine engine;
  engine.SetLogPath(folder.File("audio.log"));
  int64_t now = kStart;
  engine.SetSecondsClock([&now] { return now; });
  engine.SetPlaying(true);
  SignalSender sender(std::move(signal));
  SpeechCodec lossless(1);
  std::mt19937 losses(seed);
  LossRun run;
  for (int pass = 0; pass < passes; ++pass) {
    now = kStart + pass * 60 / 1000;
    std::list<job_unit_context> jobs;
    for (int i = 0; i < (pass == 0 ? 4 : 1); ++i) {
      const uint32_t timestamp = sender.Timestamp();
      const Bytes packet = sender.Next();
      Samples heard(480);
      lossless.Decode(packet.data() + 7, 50, heard.data(), 1);
      lossless.Decode(packet.data() + 57, 50, heard.data() + 240, 1);
      run.sent.push_back(heard);
      run.lost.push_back(pass > 0 && static_cast<int>(losses() % 1000) < lossPermille);
      if (!run.lost.back()) jobs.push_back(Job(packet, timestamp, now));
    }
    engine.AddIncomingPackets(jobs);
    run.played.push_back(PlayPass(engine));
  }
  now += AudioStreamUnit::kIdleSeconds;
  PlayPass(engine);  // the unit goes and logs its statistics
  run.log = ReadWholeFile(folder.File("audio.log"));
  return run;
}

// The share of 30 ms frames in which the tone is heard (within 15 dB of its
// level).
double HeardShare(const LossRun& run) {
  const double heardLevel = 8000 / std::sqrt(2.0) / std::pow(10.0, 15.0 / 20);
  int heard = 0;
  int frames = 0;
  for (const Samples& pass : run.played) {
    for (size_t at = 0; at + 240 <= pass.size(); at += 240) {
      ++frames;
      if (Rms(pass.data() + at, 240) >= heardLevel) ++heard;
    }
  }
  return static_cast<double>(heard) / frames;
}

// How much of the stream a pass plays as the lossless decoder heard it.
struct Reproduction {
  double exact = 0;      // share of samples, of all slots
  double exactLost = 0;  // share of samples, of the lost packets' slots
  double close = 0;      // share of 30 ms frames whose error is 20 dB or more below the signal
};

bool Close(const int16_t* heard, const int16_t* sent, size_t count) {
  double error = 0, signal = 0;
  for (size_t i = 0; i < count; ++i) {
    error += std::pow(static_cast<double>(heard[i]) - sent[i], 2);
    signal += std::pow(static_cast<double>(sent[i]), 2);
  }
  return error * 100 <= signal;
}

// Pass p plays packet p's slot until a burst of losses longer than
// concealment bridges makes the unit skip ahead or wait: then the slot is
// found again by the first pass that plays a packet close to as sent.
Reproduction Reproduced(const LossRun& run) {
  size_t exact = 0, samples = 0, exactLost = 0, lostSamples = 0, close = 0, frames = 0;
  long offset = 0;
  for (size_t p = 0; p < run.played.size(); ++p) {
    const Samples& played = run.played[p];
    if (played.size() != 480) continue;
    const auto slot = [&](long shift) { return static_cast<long>(p) + offset + shift; };
    const auto inRange = [&](long s) { return s >= 0 && s < static_cast<long>(run.sent.size()); };
    if (inRange(slot(0)) && !Close(played.data(), run.sent[static_cast<size_t>(slot(0))].data(), 480)) {
      for (long shift = -6; shift <= 6; ++shift) {
        if (inRange(slot(shift)) && Close(played.data(), run.sent[static_cast<size_t>(slot(shift))].data(), 480)) {
          offset += shift;
          break;
        }
      }
    }
    if (!inRange(slot(0))) continue;
    const size_t s = static_cast<size_t>(slot(0));
    const Samples& sent = run.sent[s];
    for (size_t at = 0; at < 480; at += 240) {
      size_t same = 0;
      for (size_t i = at; i < at + 240; ++i) same += played[i] == sent[i];
      exact += same;
      if (run.lost[s]) exactLost += same;
      close += Close(played.data() + at, sent.data() + at, 240);
      ++frames;
    }
    samples += 480;
    if (run.lost[s]) lostSamples += 480;
  }
  return {static_cast<double>(exact) / samples, static_cast<double>(exactLost) / std::max<size_t>(lostSamples, 1),
          static_cast<double>(close) / frames};
}

uint32_t StatisticOf(const std::string& log, const std::string& name) {
  const std::string field = "----" + name + " = ";
  const size_t at = log.rfind(field);
  return at == std::string::npos ? UINT32_MAX : static_cast<uint32_t>(std::stoul(log.substr(at + field.size())));
}

// Without concealment every lost packet cost a slot of the cushion and, once
// it ran dry, 240 ms of silence: 94 to 96 % heard at 5 % loss, 79 to 82 % at
// 20 % (seeds 1 to 3). With it 99.7 to 99.9 % and 97.9 to 98.3 %.
TEST(StreamUnitLoss, AToneIsHeardThroughRandomLoss) {
  struct Case {
    int lossPermille;
    double least;
  };
  for (const Case& c : {Case{50, 0.98}, Case{200, 0.95}}) {
    EXPECT_GT(HeardShare(RunThroughLoss(SteadyTone(400), c.lossPermille, 1)), c.least)
        << c.lossPermille / 10 << " % lost";
  }
}

// A sweep is what concealment cannot guess. Measured over seeds 1 to 3, as
// the share of samples equal to a lossless decode, of all slots and of the
// lost packets' slots, and of 30 ms frames within 20 dB of it: at 5 % loss,
// with concealment alone 87 to 90 %, 0 % and 91 to 93 %, with the redundant
// frames 99 %, 82 to 93 % and 99 %; at 20 % loss 59 to 66 %, 0 % and 69 to
// 74 % against 92 to 94 %, 61 to 75 % and 94 to 96 %. A lost slot is not
// reproduced exactly after concealment changed the decoder's state.
TEST(StreamUnitLoss, ASweepIsReproducedThroughRandomLoss) {
  struct Case {
    int lossPermille;
    double exact;
    double exactLost;
    double close;
  };
  for (const Case& c : {Case{50, 0.97, 0.8, 0.98}, Case{200, 0.88, 0.5, 0.92}}) {
    SCOPED_TRACE(std::to_string(c.lossPermille / 10) + " % lost");
    const LossRun run = RunThroughLoss(Sweep(), c.lossPermille, 1);
    const Reproduction reproduced = Reproduced(run);
    EXPECT_GT(reproduced.exact, c.exact);
    EXPECT_GT(reproduced.exactLost, c.exactLost);
    EXPECT_GT(reproduced.close, c.close);
    EXPECT_GT(StatisticOf(run.log, "PartialAudioRedundant"), 0u);
  }
}

// A sweep's stream of 24 packets; each arrives three passes before its slot
// comes, the first four together. A case loses some, and may alter packet 10,
// the one after packet 9. From its first sound on, the unit must play every
// slot as a second codec decodes the packets in order, with the slots that
// the case names concealed, and the lost ones' frames taken from their
// successors' redundancy everywhere else.
constexpr uint32_t kRedundancyCasePackets = 24;

struct RedundancyCase {
  const char* what;
  std::set<uint32_t> lost;
  std::set<uint32_t> concealed;
  std::function<void(Bytes&)> alterPacket10 = [](Bytes&) {};
};

void PlayRedundancyCase(const RedundancyCase& c) {
  ScratchFolder folder;
  PlayingEngine engine;
  engine.SetLogPath(folder.File("audio.log"));
  int64_t now = kStart;
  engine.SetSecondsClock([&now] { return now; });
  engine.SetPlaying(true);
  SignalSender sender(Sweep());
  std::vector<Bytes> sent;
  std::vector<Samples> played;
  for (uint32_t pass = 0; played.size() < kRedundancyCasePackets; ++pass) {
    ASSERT_LT(pass, 2 * kRedundancyCasePackets);
    now = kStart + pass / 10;
    std::list<job_unit_context> jobs;
    while (sent.size() < kRedundancyCasePackets && sent.size() <= pass + 3) {
      const auto index = static_cast<uint32_t>(sent.size());
      const uint32_t timestamp = sender.Timestamp();
      sent.push_back(sender.Next());
      if (c.lost.count(index) != 0) continue;
      Bytes packet = sent.back();
      if (index == 10) c.alterPacket10(packet);
      jobs.push_back(Job(packet, timestamp, now));
    }
    engine.AddIncomingPackets(jobs);
    const Samples passPlayed = PlayPass(engine);
    if (!played.empty() || passPlayed != Samples(480, 0)) played.push_back(passPlayed);
  }
  std::vector<Bytes> heard;
  uint32_t redundantSlots = 0;
  for (uint32_t slot = 0; slot < kRedundancyCasePackets; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const bool concealed = c.concealed.count(slot) != 0;
    heard.push_back(concealed ? Bytes() : sent[slot]);
    if (c.lost.count(slot) != 0 && !concealed) ++redundantSlots;
    ASSERT_EQ(played[slot], ReferenceDecode(heard));
  }
  now += AudioStreamUnit::kIdleSeconds + 1;
  PlayPass(engine);  // the unit goes and logs its statistics
  const std::string log = ReadWholeFile(folder.File("audio.log"));
  EXPECT_EQ(StatisticOf(log, "PartialAudioRedundant"), 2 * redundantSlots);
  EXPECT_EQ(StatisticOf(log, "PartialAudioConcealed"), c.concealed.size());
}

TEST(StreamUnitRedundancy, LostPacketsPlayFromTheirSuccessorsRedundantFrames) {
  std::set<uint32_t> everyOther;
  for (uint32_t i = 1; i < kRedundancyCasePackets - 2; i += 2) everyOther.insert(i);
  const RedundancyCase cases[] = {
      {"every other packet lost", everyOther, {}},
      {"single losses", {5, 9, 14}, {}},
      {"two lost in a row leave one concealed", {9, 10}, {9}},
      {"three lost in a row leave two concealed", {9, 10, 11}, {9, 10}},
  };
  for (const RedundancyCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlayRedundancyCase(c);
  }
}

TEST(StreamUnitRedundancy, ABlockThatCannotStandForTheLostPacketIsNotUsed) {
  const RedundancyCase cases[] = {
      {"no redundancy block", {9}, {9},
       [](Bytes& packet) {
         packet[6] = 0;
         packet.resize(107);
       }},
      {"a block cut short", {9}, {9}, [](Bytes& packet) { packet.resize(206); }},
      {"a packet longer than its frames and block", {9}, {9}, [](Bytes& packet) { packet.push_back(0); }},
      {"a block of zeros, as in a sender's first packet", {9}, {9},
       [](Bytes& packet) { std::fill(packet.begin() + 107, packet.end(), 0); }},
      {"a packet whose own timestamp is not the place it was ordered by", {9}, {9},
       [](Bytes& packet) { packet[3] ^= 1; }},
  };
  for (const RedundancyCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlayRedundancyCase(c);
  }
}

TEST(AudioMix, SumsSaturateSymmetrically) {
  struct Case {
    int16_t a, b, sum;
  };
  for (const Case& c : {Case{32767, 32767, 32767}, Case{-32768, -32768, -32767}, Case{1000, -250, 750},
                        Case{-20000, -12767, -32767}}) {
    int16_t mix = c.a;
    MixAdd(&mix, &c.b, &mix, 1);
    EXPECT_EQ(mix, c.sum) << c.a << " + " << c.b;
  }
}

// Sender 7 sends five packets within a second, then one too late to be
// heard, and then nothing: the unit runs dry, conceals three packets, loses
// audio once, plays its two silence packets, stays 4 s after its last packet
// and goes at 5 s with its statistics.
TEST_F(StreamUnits, ASilentSenderGoesAfter5SecondsWithItsStatistics) {
  std::vector<job_unit_context> first;
  for (uint32_t t = 60; t <= 240; t += 60) first.push_back(Job(TonePacket(t), t, now_));
  Arrive(first);
  Pass();
  now_ = kStart + 1;
  Arrive({Job(TonePacket(300), 300, now_)});
  for (int pass = 0; pass < 6; ++pass) Pass();  // 4 packets, 2 concealed
  Arrive({Job(TonePacket(360), 360, now_)});    // its slot was concealed
  for (int pass = 0; pass < 5; ++pass) Pass();  // concealed, late, lost, 2 silence packets
  now_ = kStart + 5;  // 4 s after the last packet
  Pass();             // late again
  EXPECT_EQ(LogTexts().find("PartialStatistics"), std::string::npos);
  now_ = kStart + 6;
  Pass();
  const std::string expected =
      " AudioStreamUnit->START U: 7  - profile:0  \n\n"
      " AudioStreamUnit->player->isDead() || player->isClosed()  : 9  \n\n"
      "\n -----PartialStatisticsPerUserStreamBEGIN---- User = 7   InSession = 9 \n\n"
      "\n ----PartialAudioPlayedDuration = 1.000000 seconds   \n\n"
      "\n ----PartialAudioInPackCount = 6  \n\n"
      "\n ----PartialAudioPlayedCounter = 13  \n\n"
      "\n ----PartialAudioPlayedCounterPerSeconds  = 13.000000 \n\n"
      "\n ----PartialAudioBytesPlayedCounterPerSeconds = 15.585938 Kbit/s  \n\n"
      "\n ----PartialAudioBufferEmptyCounter = 6 \n\n"
      "\n ----PartialAudioBufferEmptyPct = 31.578947  \n\n"
      "\n ----PartialAudioLateRejected = 1  \n\n"
      "\n ----PartialAudioLateFirstLevelCounter = 2  \n\n"
      "\n ----PartialAudioUnresolvedLoss = 1  \n\n"
      "\n ----PartialAudioSilenceCounter = 2 \n\n"
      "\n ----PartialAudioRedundant = 0  \n\n"
      "\n ----PartialAudioConcealed = 3  \n\n"
      "\n ----PartialStatisticsPerUserStreamEND------------\n\n";
  EXPECT_EQ(LogTexts(), expected);

  // The sender's next packet finds a new unit, which fills its cushion anew.
  Arrive({Job(TonePacket(360), 360, now_)});
  EXPECT_EQ(Pass(), Samples(480, 0));
  EXPECT_NE(LogTexts().rfind(" AudioStreamUnit->START U: 7 "), LogTexts().find(" AudioStreamUnit->START U: 7 "));
}

TEST_F(StreamUnits, AUnitThatNeverPlayedLogsAnEmptyShareOfZero) {
  Arrive({Job(TonePacket(60), 60, now_)});
  Pass();
  now_ = kStart + 1;
  Arrive({Job(TonePacket(120), 120, now_)});
  Pass();
  now_ = kStart + 6;
  Pass();
  const std::string log = LogTexts();
  EXPECT_NE(log.find("\n ----PartialAudioPlayedCounter = 0  \n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n ----PartialAudioBufferEmptyPct = 0.000000  \n"), std::string::npos) << log;
}

TEST_F(StreamUnits, PacketsThatArriveWhileNotPlayingAreFreedUnplayed) {
  engine_.SetPlaying(false);
  std::vector<job_unit_context> jobs;
  for (uint32_t t = 60; t <= 240; t += 60) jobs.push_back(Job(TonePacket(t), t, now_));
  Arrive(jobs);
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(LogTexts().find("START"), std::string::npos);
}

// The call that the barge-in prompt replaces: one sender whose fifth and
// later packets are heard from the second pass on.
class BargeIn : public StreamUnits {
 protected:
  void SetUp() override {
    StreamUnits::SetUp();
    std::vector<job_unit_context> jobs;
    for (uint32_t t = 60; t <= 540; t += 60) {
      sent_.push_back(TonePacket(t));
      jobs.push_back(Job(sent_.back(), t, now_));
    }
    Arrive(jobs);
    engine_.mBargeInKind = 2;
    engine_.mBargeInActive = 1;
    gPromptPlayOffset = 0;
  }

  // What the call sounds like in the pass that decodes up to packet n.
  Samples Call(size_t n) { return ReferenceDecode(std::vector<Bytes>(sent_.begin(), sent_.begin() + n)); }

  std::vector<Bytes> sent_;
};

TEST_F(BargeIn, ALocalPromptPlaysInPlaceOfTheCallThenTheCallAgain) {
  const Samples prompt = Tone(700, 600);  // 1,200 bytes
  engine_.SetBargeInPrompt(prompt.data(), 1200);
  engine_.mBargeInHasPrompt = 1;
  EXPECT_EQ(Pass(), Samples(prompt.begin(), prompt.begin() + 480));
  Samples second(prompt.begin() + 480, prompt.end());
  second.resize(240, 0);
  const Samples call = Call(7);
  second.insert(second.end(), call.begin() + 240, call.end());
  EXPECT_EQ(Pass(), second);
  EXPECT_EQ(Pass(), Call(8));
}

TEST_F(BargeIn, MutedRemotePlaysSilence) {
  engine_.mBargeInMuteRemote = 1;
  EXPECT_EQ(Pass(), Samples(480, 0));
  EXPECT_EQ(Pass(), Samples(480, 0));
  engine_.mBargeInActive = 0;
  EXPECT_EQ(Pass(), Call(8));
}

TEST_F(BargeIn, SpeakerGainSaturates) {
  Samples prompt(480, 20000);
  prompt[1] = -20000;
  prompt[2] = 100;
  engine_.SetBargeInPrompt(prompt.data(), 960);
  engine_.mBargeInHasPrompt = 1;
  engine_.SetSpeakerGain(2.0f);
  const Samples played = Pass();
  EXPECT_EQ(played[0], 32767);
  EXPECT_EQ(played[1], -32768);
  EXPECT_EQ(played[2], 200);
  EXPECT_EQ(played[479], 32767);
}

}  // namespace
