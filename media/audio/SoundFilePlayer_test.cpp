// The sound-file player against a private PulseAudio daemon: what it plays is
// recorded from the null sink's monitor and told apart by frequency.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "media/audio/AudioFileOsxPlayer.h"
#include "testsupport/PrivatePulseAudio.h"
#include "testsupport/SoundRecording.h"
#include "testsupport/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRate = 8000;
constexpr size_t kWindow = kRate / 10;  // 100 ms: whole cycles of both tones
const double kToneDb = 20 * std::log10(0.5 * 32767 / std::sqrt(2.0));  // sox "vol 0.5"

enum class Heard { kSilence, k440, k1000, kOther };

Heard Classify(const int16_t* samples) {
  const double total = RmsDb(samples, kWindow);
  if (total < 30) return Heard::kSilence;
  const double low = ToneDb(samples, kWindow, 440, kRate);
  const double high = ToneDb(samples, kWindow, 1000, kRate);
  if (low > total - 1 && high < total - 30) return Heard::k440;
  if (high > total - 1 && low < total - 30) return Heard::k1000;
  return Heard::kOther;
}

// What the sink got, window by window, from the first sound on.
std::vector<Heard> HeardFromOnset(const std::vector<int16_t>& samples) {
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1000) ++onset;
  std::vector<Heard> heard;
  for (size_t at = onset; at + kWindow <= samples.size(); at += kWindow) heard.push_back(Classify(&samples[at]));
  return heard;
}

bool WaitUntil(const std::function<bool()>& done, milliseconds longest) {
  const Clock::time_point end = Clock::now() + longest;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return done();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The log's texts without their time stamps, one a line.
std::string LoggedTexts(const std::string& log) {
  std::istringstream lines(log);
  std::string texts;
  for (std::string line; std::getline(lines, line);) texts += line.substr(line.find("  ") + 2) + "\n";
  return texts;
}

size_t CountOf(const std::vector<Heard>& heard, Heard what) {
  size_t count = 0;
  for (Heard h : heard) count += h == what;
  return count;
}

class SoundFilePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    pulse_ = std::make_unique<PrivatePulseAudio>();
    ASSERT_TRUE(pulse_->Ready()) << ReadWholeFile(pulse_->Folder() + "/daemon.log");
  }
  std::string Tone(const std::string& name, int hertz, double seconds, const std::string& format = "-r 8000 -c 1") {
    const std::string path = folder_.File(name);
    EXPECT_EQ(pulse_->Run("sox -n " + format + " -b 16 " + path + " synth " + std::to_string(seconds) + " sine " +
                          std::to_string(hertz) + " vol 0.5"),
              0);
    return path;
  }
  std::unique_ptr<BackgroundCommand> StartRecording() {
    auto recorder = std::make_unique<BackgroundCommand>(
        *pulse_, "parec --device=nullsink.monitor --rate=8000 --channels=1 --format=s16le --latency-msec=20 > " + recorded_,
        folder_.File("parec.pid"));
    std::this_thread::sleep_for(milliseconds(300));
    return recorder;
  }
  // Waits until the recording holds a window of `what`: a loaded machine may
  // start a sound late, and a test that times a sound from its Play would
  // then hear less of it than it asks.
  bool WaitToHear(Heard what) {
    return WaitUntil(
        [&] {
          const std::vector<Heard> heard = HeardFromOnset(ReadRawSamples(recorded_));
          return std::find(heard.begin(), heard.end(), what) != heard.end();
        },
        milliseconds(5000));
  }
  std::vector<Heard> Recorded() {
    std::this_thread::sleep_for(milliseconds(200));
    return HeardFromOnset(ReadRawSamples(recorded_));
  }

  ScratchFolder folder_;
  std::string log_ = folder_.File("client.log");
  std::string recorded_ = folder_.File("sink.raw");
  std::unique_ptr<PrivatePulseAudio> pulse_;
};

TEST_F(SoundFilePlayer, AFileIsHeardAtItsLevel) {
  const std::string tone = Tone("a440.wav", 440, 1);
  auto recorder = StartRecording();
  std::atomic<bool> ended{false};
  AudioFileOsxPlayer player;
  player.SetFinishedNotice([&ended] { ended = true; });
  player.Play(tone, log_);
  // A loaded machine may start the sound late: the recording ends after the
  // sound's end, not after a second and a bit.
  ASSERT_TRUE(WaitUntil([&] { return ended.load(); }, milliseconds(8000))) << "no notice of the sound's end";
  std::this_thread::sleep_for(milliseconds(500));
  recorder.reset();

  const std::vector<int16_t> samples = ReadRawSamples(recorded_);
  size_t onset = 0;
  while (onset < samples.size() && std::abs(samples[onset]) < 1000) ++onset;
  ASSERT_LT(onset + kRate, samples.size()) << "the tone was not heard for a second";
  // Its end is heard: a stream that completes loses what the server still
  // holds, which was the last 35 ms of every file. A loaded machine may delay
  // part of the tone (which this span holds) or lose a few ms at its start.
  size_t end = samples.size();
  while (end > onset && std::abs(samples[end - 1]) < 1000) --end;
  EXPECT_GE(end - onset, kRate - kRate / 50) << "the tone's end was cut";
  for (size_t at = onset + kWindow; at + kWindow <= onset + kRate - kWindow; at += kWindow) {
    EXPECT_NEAR(ToneDb(&samples[at], kWindow, 440, kRate), kToneDb, 1.0) << "at sample " << at - onset;
  }
  const std::vector<Heard> heard = HeardFromOnset(samples);
  // From the first window of the tone to its last: about one second. A
  // loaded machine may drop a window in between, which the span still holds.
  const auto first = std::find(heard.begin(), heard.end(), Heard::k440);
  const auto last = std::find(heard.rbegin(), heard.rend(), Heard::k440).base();
  EXPECT_GE(last - first, 9) << "the tone was heard for less than a second";
  EXPECT_LE(CountOf(heard, Heard::k440), 11u) << "the file plays once";
  EXPECT_EQ(CountOf(heard, Heard::k1000), 0u);
  EXPECT_EQ(ReadWholeFile(log_), "");
}

// Play returns at once; a second file stops the first; Stop gives silence.
TEST_F(SoundFilePlayer, ANewFileReplacesTheSoundAndStopSilencesIt) {
  const std::string low = Tone("a440.wav", 440, 3);
  const std::string high = Tone("a1000.wav", 1000, 3);
  auto recorder = StartRecording();
  AudioFileOsxPlayer player;
  player.Stop();  // before any Play: nothing to stop
  const Clock::time_point before = Clock::now();
  player.Play(low, log_);
  // A Play that waited for the sound would take its 3 s; opening the device
  // on a loaded machine has taken over a second.
  EXPECT_LT(Clock::now() - before, milliseconds(3000)) << "Play waited for the sound";
  ASSERT_TRUE(WaitToHear(Heard::k440)) << "the first file was not heard";
  std::this_thread::sleep_for(milliseconds(1500));
  player.Play(high, log_);
  ASSERT_TRUE(WaitToHear(Heard::k1000)) << "the second file was not heard";
  // Heard a window or two after it began: about a second in all.
  std::this_thread::sleep_for(milliseconds(800));
  player.Stop();
  std::this_thread::sleep_for(milliseconds(1000));
  recorder.reset();

  // Windows of 100 ms from the first sound on. A loaded machine may drop a
  // window here and there, so the check is on what is heard where: only the
  // first tone before the change, only the second after it, then silence.
  const std::vector<Heard> heard = Recorded();
  const auto change = std::find(heard.begin(), heard.end(), Heard::k1000);
  ASSERT_NE(change, heard.end()) << "the second file was not heard";
  const auto lastSound = std::find_if(heard.rbegin(), heard.rend(), [](Heard h) { return h != Heard::kSilence; });
  const auto silence = lastSound.base();
  EXPECT_GE(std::count(heard.begin(), change, Heard::k440), 11) << "the first file played about 1.5 s";
  EXPECT_EQ(std::count(change, heard.end(), Heard::k440), 0) << "the first file went on after the change";
  EXPECT_GE(std::count(change, silence, Heard::k1000), 7) << "the second file played about 1 s";
  EXPECT_LE(silence - change, 13) << "the second file went on after Stop";
  EXPECT_GE(heard.end() - silence, 7) << "no silence after Stop";
  EXPECT_EQ(ReadWholeFile(log_), "");
}

// Its own rate and channel count; the player going away mid-sound stops it
// before the samples go (AddressSanitizer watches the callback).
TEST_F(SoundFilePlayer, AStereoFileAtItsOwnRateIsHeard) {
  const std::string tone = Tone("stereo.wav", 440, 3, "-r 22050 -c 2");
  auto recorder = StartRecording();
  {
    AudioFileOsxPlayer player;
    player.Play(tone, log_);
    ASSERT_TRUE(WaitToHear(Heard::k440)) << "the file was not heard";
    std::this_thread::sleep_for(milliseconds(1000));
  }
  std::this_thread::sleep_for(milliseconds(800));
  recorder.reset();

  const std::vector<Heard> heard = Recorded();
  EXPECT_GE(CountOf(heard, Heard::k440), 9u);
  EXPECT_LE(CountOf(heard, Heard::k440), 14u) << "the sound ended with the player";
  EXPECT_EQ(ReadWholeFile(log_), "");
}

// An ended sound's stream goes back to the sound server once its owner
// answers the end notice; a sound that plays is not cut by a late answer.
TEST_F(SoundFilePlayer, AnEndedSoundGivesItsStreamBackAndAPlayingOneKeepsIt) {
  const std::string shortTone = Tone("short.wav", 440, 0.3);
  const std::string longTone = Tone("long.wav", 440, 3);
  const auto ourStreams = [this](int count) {
    return pulse_->Run("test $(pactl list short sink-inputs | wc -l) -eq " + std::to_string(count)) == 0;
  };
  std::atomic<int> notices{0};
  AudioFileOsxPlayer player;
  player.SetFinishedNotice([&notices] { ++notices; });

  player.Play(shortTone, log_);
  ASSERT_TRUE(WaitUntil([&] { return notices == 1; }, milliseconds(3000))) << "no notice of the sound's end";
  EXPECT_TRUE(ourStreams(1)) << "the ended sound's stream was closed before its owner asked";
  player.ReleaseFinished();
  EXPECT_TRUE(WaitUntil([&] { return ourStreams(0); }, milliseconds(3000))) << "the ended sound kept its stream";

  player.Play(longTone, log_);
  player.ReleaseFinished();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(ourStreams(1)) << "a playing sound lost its stream";
  EXPECT_EQ(notices, 1);
  player.Stop();
  EXPECT_EQ(ReadWholeFile(log_), "");
}

// A WAV header of our own making, with `declared` data bytes of which
// `present` follow.
std::string WavBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t declared, uint32_t present) {
  std::string bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  bytes += "RIFF";
  put(36 + declared, 4);
  bytes += "WAVEfmt ";
  put(16, 4);
  put(tag, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * bits / 8, 4);
  put(channels * bits / 8, 2);
  put(bits, 2);
  bytes += "data";
  put(declared, 4);
  for (uint32_t i = 0; i < present; ++i) bytes.push_back(static_cast<char>(i * 37));
  return bytes;
}

TEST_F(SoundFilePlayer, FilesItCannotPlayAreRefusedWithALogLineAndNothingIsHeard) {
  const std::string whole = WavBytes(1, 1, 8000, 16, 16000, 16000);
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"text.wav", "This is not a sound.\n", "it is not a RIFF/WAVE file"},
      {"header-only.wav", WavBytes(1, 1, 8000, 16, 0, 0), "it holds no samples"},
      {"short-header.wav", whole.substr(0, 30), "a chunk runs past the end of the file"},
      {"data-past-end.wav", WavBytes(1, 1, 8000, 16, 16000, 400), "a chunk runs past the end of the file"},
      {"eight-bit.wav", WavBytes(1, 1, 8000, 8, 8000, 8000), "it is not 16-bit PCM"},
      {"float.wav", WavBytes(3, 1, 8000, 32, 32000, 32000), "it is not 16-bit PCM"},
      {"no-channels.wav", WavBytes(1, 0, 8000, 16, 16000, 16000), "its format is out of range"},
  };
  auto recorder = StartRecording();
  AudioFileOsxPlayer player;
  std::string expected;
  for (const auto& c : cases) {
    const std::string path = folder_.File(c.name);
    WriteFile(path, c.bytes);
    player.Play(path, log_);
    expected += "AudioFileOsxPlayer::Play - [" + path + "] not played: " + c.why + "\n";
  }
  const std::string missing = folder_.File("missing.wav");
  player.Play(missing, log_);
  expected += "AudioFileOsxPlayer::Play - [" + missing + "] not played: it cannot be opened\n";
  std::this_thread::sleep_for(milliseconds(500));
  recorder.reset();

  EXPECT_EQ(LoggedTexts(ReadWholeFile(log_)), expected);
  const std::vector<int16_t> samples = ReadRawSamples(recorded_);
  ASSERT_GT(samples.size(), kWindow);
  EXPECT_LT(RmsDb(samples.data(), samples.size()), 10);
}

TEST_F(SoundFilePlayer, WithoutAnOutputDeviceNothingPlaysAndNothingIsLogged) {
  const std::string tone = Tone("a440.wav", 440, 1);
  PointSoundAtMissingServer();
  {
    AudioFileOsxPlayer player;
    player.Stop();
    ASSERT_TRUE(player.Create());
    player.Play(tone, log_);
    player.Play(tone, log_);
    player.Stop();
    player.Play(tone, log_);
  }
  EXPECT_EQ(ReadWholeFile(log_), "");
}

}  // namespace
