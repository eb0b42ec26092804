// The sending half of the audio engine: chunks in, audio packets out.

#include "media/audio/AudioInOutStreamManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/audio/AudioStreamUnit.h"
#include "media/audio/SpeechCodec.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;
using TimePoint = std::chrono::steady_clock::time_point;

// The engine with the recording and playing flags raised by hand: no sound
// server runs, so only the test's chunks and packets reach it.
class RecordingEngine : public AudioInOutStreamManager {
 public:
  void SetRecording(bool on) { recording_.store(on); }
  void SetPlaying(bool on) { playing_.store(on); }
};

Samples Tone(double frequency, int first, int count = 480) {
  Samples samples(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * (first + i) / 8000));
  }
  return samples;
}

// The two frames that a fresh codec gives for the chunk, as the engine's
// frames at the same position must be.
Bytes EncodeChunk(SpeechCodec& codec, Samples chunk) {
  AudioFrameList frames;
  EXPECT_TRUE(codec.EncodeBuffer(chunk.data(), 960, 480, frames));
  Bytes bytes;
  for (const AudioFrameSlot& frame : frames) bytes.insert(bytes.end(), frame.payload, frame.payload + frame.length);
  return bytes;
}

Bytes Payload(const job_unit_context& job) { return Bytes(job.data_buffer, job.data_buffer + job.length); }

uint32_t TimestampOf(const Bytes& packet) {
  return uint32_t{packet[0]} << 24 | uint32_t{packet[1]} << 16 | uint32_t{packet[2]} << 8 | packet[3];
}

class AudioEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    PointSoundAtMissingServer();
    engine_.InitAlloc(log_);
    engine_.SetRecording(true);
  }

  void Feed(Samples chunk) {
    AudioChunk descriptor{chunk.data(), 960, 960};
    AudioInOutStreamManager::OnCapturedChunk(descriptor, chunk.data(), 480, &engine_);
  }

  std::vector<Bytes> TakePackets() {
    std::list<job_unit_context> jobs;
    engine_.TakeOutgoingPackets(jobs);
    std::vector<Bytes> packets;
    for (job_unit_context& job : jobs) {
      EXPECT_EQ(job.datatype, 10);
      packets.push_back(Payload(job));
      std::free(job.data_buffer);
    }
    return packets;
  }

  ScratchFolder folder_;
  std::string log_ = folder_.File("audio.log");
  RecordingEngine engine_;
};

TEST_F(AudioEngine, EachChunkBecomesAPacketWithThePreviousPairAsRedundancy) {
  SpeechCodec reference(1);
  std::vector<Bytes> frames;
  for (int chunk = 0; chunk < 3; ++chunk) {
    Feed(Tone(300 + 200 * chunk, 480 * chunk));
    frames.push_back(EncodeChunk(reference, Tone(300 + 200 * chunk, 480 * chunk)));
  }
  const std::vector<Bytes> packets = TakePackets();
  ASSERT_EQ(packets.size(), 3u);
  const uint32_t first = TimestampOf(packets[0]);
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& packet = packets[i];
    ASSERT_EQ(packet.size(), 207u);
    EXPECT_EQ(TimestampOf(packet), first + 60 * i);
    EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 7), (Bytes{2, 50, 1}));
    EXPECT_EQ(Bytes(packet.begin() + 7, packet.begin() + 107), frames[i]);
    const Bytes redundancy(packet.begin() + 107, packet.end());
    EXPECT_EQ(redundancy, i == 0 ? Bytes(100, 0) : frames[i - 1]);
  }
  EXPECT_EQ(engine_.GetAudioTimestamp(), first + 180);
}

TEST_F(AudioEngine, AMutedMicrophoneStillSendsSilence) {
  engine_.SetMicrophoneOn(false);
  EXPECT_TRUE(engine_.IsMicrophoneMuted());
  Feed(Tone(1000, 0));
  SpeechCodec reference(1);
  const std::vector<Bytes> packets = TakePackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Bytes(packets[0].begin() + 7, packets[0].begin() + 107), EncodeChunk(reference, Samples(480, 0)));
  engine_.SetMicrophoneOn(true);
  EXPECT_FALSE(engine_.IsMicrophoneMuted());
}

TEST_F(AudioEngine, VideoSyncTokensKeepABacklogOf14) {
  struct Case {
    int packets;
    int tokensAfterOnePop;
  };
  for (const Case& c : {Case{16, 0}, Case{15, 14}, Case{1, 0}}) {
    SCOPED_TRACE(c.packets);
    for (int i = 0; i < c.packets; ++i) Feed(Tone(500, 480 * i));
    TakePackets();
    EXPECT_TRUE(engine_.PopVideoSyncToken());
    int left = 0;
    while (engine_.PopVideoSyncToken()) ++left;
    EXPECT_EQ(left, c.tokensAfterOnePop);
  }
  EXPECT_FALSE(engine_.PopVideoSyncToken());
}

// The manager thread is woken by the hook and sends at once: the packet and
// its video sync token must be there when it runs.
TEST_F(AudioEngine, TheReadyHookRunsWhenAPacketAndItsTokenWait) {
  std::vector<std::pair<size_t, bool>> seenByHook;
  engine_.SetPacketsReadyHook([&] {
    const size_t packets = TakePackets().size();
    seenByHook.emplace_back(packets, engine_.PopVideoSyncToken());
  });
  Feed(Tone(500, 0));
  Feed(Tone(500, 480));
  EXPECT_EQ(seenByHook, (std::vector<std::pair<size_t, bool>>{{1, true}, {1, true}}));
}

TEST_F(AudioEngine, NothingIsSentWhileNotRecording) {
  engine_.SetRecording(false);
  Feed(Tone(500, 0));
  EXPECT_TRUE(TakePackets().empty());
}

TEST_F(AudioEngine, StatisticsBlock) {
  for (int i = 0; i < 3; ++i) Feed(Tone(500, 480 * i));
  TakePackets();
  const std::string path = folder_.File("stats.log");
  engine_.LogAudioStatistics(77, 2.0f, path);
  const std::string expected =
      "\n ----GlobalAudioEnginesStatisticsBEGIN---ForSession =77 \n"
      "\n ----AUDIO--CAPTURER---\n"
      "\n AudioCaptureHandlerTaskRounds  = 0 \n"
      "\n AudioCaptureHandlerDriverRounds  = 0 \n"
      "\n AudioCapturedCounterPerSeconds  = 1.500000 \n"
      "\n AudioCapturedCounter  = 3 \n"
      "\n AudioSimulatedLoss= 0 \n"
      "\n ----AUDIO--RENDERER---\n"
      "\n AudioDuration = 2.000000 seconds \n"
      "\n AudioRendererHandlerDriverRounds  = 0 \n"
      "\n AudioRendererHandlerDriverVoid = 0  \n"
      "\n AudioRendererHandlerTasksRounds  = 0 \n"
      "\n AudioRendererHandlerWrite= 0   \n WriteRateIntervallSeconds = 2.000000 \n"
      "\n AudioRendererHandlerRead= 0  \n ReadRateIntervallSeconds = 2.000000 \n"
      "\n AudioRendererHandlerWorkerVoid = 0  \n EmptyRateIntervallSeconds = 2.000000 \n"
      "\n AudioRendererHandlerPctUnderFlow= 0.000000 \n"
      "\n AudioPlayedCounter = 0  \n"
      "\n AudioPlayedCounterPerSeconds  = 0.000000  \n"
      "\n AudioBytesPlayedCounterPerseconds = 0.000000 Kbit/s \n"
      "\n AudioRefillCounter = 0  \n"
      "\n AudioRefillCounterPerSeconds  = 0.000000  \n"
      "\n ----AUDIO-PREPROC---\n"
      "\n EchoPlayTaksLevel  = 0 \n"
      "\n CancellerTripLevel  = 0  \n"
      "\n CountNoiseCancels  = 0  \n"
      "\n ----GlobalAudioEnginesStatisticsEND--------\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  engine_.ResetEchoCanceller();
  engine_.LogAudioStatistics(77, 2.0f, folder_.File("after-reset.log"));
  EXPECT_NE(ReadWholeFile(folder_.File("after-reset.log")).find("AudioCapturedCounter  = 0 "), std::string::npos);
}

// The prompt goes out in place of the microphone, once, one packet every
// 60 ms, from the engine's own copy: the caller's buffer is gone at once.
TEST_F(AudioEngine, BargeInPromptIsSentOnceFromTheEnginesCopy) {
  struct Case {
    int bytes;
    size_t packets;
  };
  for (const Case& c : {Case{2000, 3}, Case{1920, 2}, Case{500, 1}}) {
    SCOPED_TRACE(c.bytes);
    RecordingEngine engine;
    engine.InitAlloc(log_);
    engine.SetRecording(true);
    std::vector<TimePoint> due;
    engine.SetPromptPacer([&due](TimePoint when) { due.push_back(when); });
    const Samples prompt = Tone(700, 0, c.bytes / 2);
    auto* callers = static_cast<int16_t*>(std::malloc(static_cast<size_t>(c.bytes)));
    std::memcpy(callers, prompt.data(), static_cast<size_t>(c.bytes));
    engine.SetBargeInPrompt(callers, c.bytes);
    std::memset(callers, 0x55, static_cast<size_t>(c.bytes));
    std::free(callers);
    engine.mBargeInKind = 2;
    engine.mBargeInHasPrompt = 1;
    engine.mBargeInActive = 1;

    Samples chunk = Tone(1000, 0);
    AudioChunk descriptor{chunk.data(), 960, 960};
    AudioInOutStreamManager::OnCapturedChunk(descriptor, chunk.data(), 480, &engine);
    AudioInOutStreamManager::OnCapturedChunk(descriptor, chunk.data(), 480, &engine);  // sends nothing more
    std::list<job_unit_context> jobs;
    engine.TakeOutgoingPackets(jobs);
    ASSERT_EQ(jobs.size(), c.packets);
    EXPECT_EQ(engine.mBargeInPromptSent.load(), 1);
    SpeechCodec reference(1);
    size_t offset = 0;
    for (job_unit_context& job : jobs) {
      Samples expected(480, 0);
      const size_t count = std::min<size_t>(480, prompt.size() - offset);
      std::copy(prompt.begin() + static_cast<long>(offset), prompt.begin() + static_cast<long>(offset + count),
                expected.begin());
      offset += count;
      EXPECT_EQ(Bytes(job.data_buffer + 7, job.data_buffer + 107), EncodeChunk(reference, expected));
      std::free(job.data_buffer);
    }
    ASSERT_EQ(due.size(), c.packets - 1);
    for (size_t i = 1; i < due.size(); ++i) EXPECT_EQ(due[i] - due[i - 1], std::chrono::milliseconds(60));

    engine.mBargeInActive = 0;  // the barge-in ended: the microphone again
    AudioInOutStreamManager::OnCapturedChunk(descriptor, chunk.data(), 480, &engine);
    jobs.clear();
    engine.TakeOutgoingPackets(jobs);
    EXPECT_EQ(jobs.size(), 1u);
    for (job_unit_context& job : jobs) std::free(job.data_buffer);
  }
}

TEST_F(AudioEngine, PromptWalkEndsWhenRecordingStops) {
  engine_.SetPromptPacer([this](TimePoint) { engine_.SetRecording(false); });
  const Samples prompt = Tone(700, 0, 2400);
  engine_.SetBargeInPrompt(prompt.data(), 4800);
  engine_.mBargeInKind = 2;
  engine_.mBargeInHasPrompt = 1;
  engine_.mBargeInActive = 1;
  Feed(Tone(1000, 0));
  EXPECT_EQ(TakePackets().size(), 1u);
}

// A call's audio lines after the main log rotated, one rotation before the
// call and one in the middle of it: the devices' start lines, the stream
// units' start lines and their statistics, also those of a unit born before
// the rotation, all go to the file that is current when they are written.
TEST_F(AudioEngine, EveryWriterFollowsTheLogsRotation) {
  int64_t now = 1000;
  engine_.SetSecondsClock([&now] { return now; });
  const auto arrive = [&](uint32_t sender, uint32_t timestamp) {
    job_unit_context job;
    job.datatype = 10;
    job.Sender_ID = sender;
    job.session_ssrc = 9;
    job.Seqnumber = timestamp;
    job.created = now;
    job.length = 207;
    job.data_buffer = static_cast<uint8_t*>(std::calloc(207, 1));
    std::list<job_unit_context> jobs{job};
    engine_.AddIncomingPackets(jobs);
    RenderFrameQueue frames;
    AudioInOutStreamManager::OnFetchFrames(&engine_, frames);
    for (int16_t* frame : frames) std::free(frame);
  };
  engine_.SetPlaying(true);
  arrive(7, 60);  // a call whose sender's unit is born in the first file
  const std::string first = log_;
  const std::string second = folder_.File("audio.1.log");
  const std::string third = folder_.File("audio.2.log");
  engine_.SetLogPath(second);

  engine_.SetPlaying(false);
  engine_.StartRecording();  // no sound server: each device logs its start and its failure
  engine_.StartPlaying();
  engine_.SetPlaying(true);
  arrive(8, 60);
  now += 1;
  arrive(7, 120);
  arrive(8, 120);
  engine_.SetLogPath(third);
  now += AudioStreamUnit::kIdleSeconds;
  arrive(9, 60);  // the idle units go with their statistics

  const std::string firstText = ReadWholeFile(first);
  const std::string secondText = ReadWholeFile(second);
  const std::string thirdText = ReadWholeFile(third);
  EXPECT_NE(firstText.find("AudioStreamUnit->START U: 7 "), std::string::npos);
  for (const char* line : {"CommonRecordSound::StartRecord --> Pa_GetDefaultInputDevice ",
                           "Error: No default input device.", "Error: No default output device.",
                           "AudioStreamUnit->START U: 8 "}) {
    EXPECT_NE(secondText.find(line), std::string::npos) << line;
    EXPECT_EQ(firstText.find(line), std::string::npos) << line;
  }
  for (const char* line : {"User = 7 ", "User = 8 ", "AudioStreamUnit->START U: 9 "}) {
    EXPECT_NE(thirdText.find(line), std::string::npos) << line;
    EXPECT_EQ(firstText.find(line), std::string::npos) << line;
    EXPECT_EQ(secondText.find(line), std::string::npos) << line;
  }
}

TEST(AudioGain, ApplyGainSaturatesAndTruncates) {
  struct Case {
    float gain;
    int16_t in;
    int16_t out;
  };
  AudioInOutStreamManager engine;
  int16_t untouched = 20000;
  engine.ApplyGain(&untouched, 1, 2.0f);  // no gain set yet
  EXPECT_EQ(untouched, 20000);
  engine.SetMicGain(1.0f);
  for (const Case& c : {Case{2.0f, 20000, 32767}, Case{2.0f, -20000, -32768}, Case{1.5f, 21845, 32767},
                        Case{0.5f, -3, -1}, Case{0.0f, 12345, 0}}) {
    int16_t sample = c.in;
    engine.ApplyGain(&sample, 1, c.gain);
    EXPECT_EQ(sample, c.out) << c.gain << " x " << c.in;
  }
}

TEST(AudioGain, VolumePercentToGain) {
  struct Case {
    int percent;
    float gain;
  };
  for (const Case& c : {Case{0, 0.01f}, Case{50, 0.995f}, Case{100, 2.0f}, Case{1, 0.0199f}}) {
    EXPECT_FLOAT_EQ(VolumePercentToGain(c.percent), c.gain) << c.percent;
  }
}

}  // namespace
