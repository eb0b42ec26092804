// Reading WAV files: the chunk walk of the player and the 44-byte rule of the
// sample loader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "media/audio/AudioFileOsxPlayer.h"
#include "media/audio/WavSound.h"
#include "testsupport/TestSupport.h"

namespace {

std::string Le(uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

std::string Chunk(const char* tag, const std::string& body) { return tag + Le(body.size(), 4) + body; }

std::string PcmFormat(uint16_t channels, uint32_t rate) {
  return Chunk("fmt ", Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * 2, 4) + Le(channels * 2, 2) +
                           Le(16, 2));
}

std::string Riff(const std::string& chunks) { return "RIFF" + Le(4 + chunks.size(), 4) + "WAVE" + chunks; }

bool Parse(const std::string& bytes, WavSound& sound, std::string& why) {
  return ParseWavSound(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sound, why);
}

// Writers put other chunks (odd-sized ones padded) around the two we read.
TEST(WavSound, OtherChunksAreSkippedWithTheirPadding) {
  const std::string samples = Le(0x1234, 2) + Le(0xfffe, 2) + Le(7, 2) + Le(8, 2) + "x";  // half a frame too many
  const std::string bytes = Riff(Chunk("LIST", "abc") + std::string(1, '\0') + PcmFormat(2, 22050) +
                                 Chunk("data", samples) + Chunk("junk", "zz"));
  WavSound sound;
  std::string why;
  ASSERT_TRUE(Parse(bytes, sound, why)) << why;
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.sampleRate, 22050);
  EXPECT_EQ(sound.samples, (std::vector<int16_t>{0x1234, -2, 7, 8}));
}

TEST(WavSound, TheRingToneOfOurOwnIsReadable) {
  ScratchFolder folder;
  const std::string ring = folder.File("ring.wav");
  ASSERT_EQ(std::system((std::string(VISTREL_SOURCE_DIR) + "/resources/make-ring-tone.sh " + ring).c_str()), 0);
  WavSound sound;
  std::string why;
  ASSERT_TRUE(ReadWavSoundFile(ring, sound, why)) << why;
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.sampleRate, 8000);
  EXPECT_EQ(sound.samples.size(), 9600u);
}

TEST(WavSound, MalformedFilesLeaveTheSoundAsItWas) {
  const struct {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"", "it is not a RIFF/WAVE file"},
      {Riff(PcmFormat(1, 8000)).replace(8, 4, "WAVX"), "it is not a RIFF/WAVE file"},
      {Riff(Chunk("data", "abcd") + PcmFormat(1, 8000)), "its data comes before its format"},
      {Riff(PcmFormat(1, 8000)), "it has no data chunk"},
      {Riff(Chunk("data", "abcd")).substr(0, 12) + "data", "it has no format chunk"},
      {Riff(Chunk("fmt ", "short") + Chunk("data", "abcd")), "its format chunk is too short"},
      {Riff(PcmFormat(9, 8000) + Chunk("data", "abcd")), "its format is out of range"},
      {Riff(PcmFormat(1, 0) + Chunk("data", "abcd")), "its format is out of range"},
      {Riff(PcmFormat(2, 8000) + Chunk("data", "abc")), "it holds no samples"},
      {Riff(PcmFormat(1, 8000)) + "data" + Le(0xffffffff, 4) + "abcd", "a chunk runs past the end of the file"},
  };
  for (const auto& c : cases) {
    WavSound sound;
    sound.channels = 3;
    std::string why;
    EXPECT_FALSE(Parse(c.bytes, sound, why)) << c.why;
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(sound.channels, 3);
  }
}

void WriteBytes(const std::string& path, size_t count) {
  std::ofstream file(path, std::ios::binary);
  for (size_t i = 0; i < count; ++i) file.put(static_cast<char>(i));
}

TEST(LoadWav, TakesTheBytesBehindA44ByteHeader) {
  ScratchFolder folder;
  const struct {
    const char* name;
    long size;  // -1: no such file
    bool loaded;
    long length;
  } cases[] = {
      {"missing", -1, false, 0}, {"empty", 0, false, -44}, {"header", 44, false, 0},
      {"one", 45, true, 1},      {"two", 46, true, 2},
  };
  AudioFileOsxPlayer player;
  for (const auto& c : cases) {
    const std::string path = folder.File(c.name);
    if (c.size >= 0) WriteBytes(path, static_cast<size_t>(c.size));
    char* held = static_cast<char*>(std::malloc(8));
    std::strcpy(held, "held");
    char* buffer = held;
    long length = 99;
    EXPECT_EQ(player.LoadWav(path, &buffer, &length), c.loaded) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    if (c.loaded) {
      // The held buffer was freed (AddressSanitizer watches) and replaced.
      for (long i = 0; i < length; ++i) EXPECT_EQ(buffer[i], static_cast<char>(44 + i)) << c.name;
    } else {
      EXPECT_EQ(buffer, held) << c.name;
      EXPECT_STREQ(buffer, "held") << c.name;
    }
    std::free(buffer);
  }
}

TEST(LoadWav, AFolderIsNoFile) {
  ScratchFolder folder;
  char* buffer = nullptr;
  long length = 99;
  EXPECT_FALSE(AudioFileOsxPlayer().LoadWav(folder.Path(), &buffer, &length));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_LE(length, 0);
}

}  // namespace
