#include "common/base/WavSamples.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "testsupport/TestSupport.h"

namespace {

std::string FileOf(ScratchFolder& folder, size_t bytes) {
  const std::string path = folder.File("f" + std::to_string(bytes) + ".wav");
  std::string content(44, 'H');
  for (size_t i = 44; i < bytes; ++i) content += static_cast<char>('a' + (i - 44));
  std::ofstream(path, std::ios::binary) << content.substr(0, bytes);
  return path;
}

// A caller's buffer that must survive a failed read.
struct OldBuffer {
  uint8_t* samples = static_cast<uint8_t*>(std::malloc(4));
  size_t count = 3;
  OldBuffer() { std::memcpy(samples, "old", 4); }
  ~OldBuffer() { std::free(samples); }
};

TEST(ReadWavSamples, ReadsTheBytesAfterTheHeaderWithATrailingZero) {
  ScratchFolder folder;
  const struct {
    size_t fileBytes;
    const char* samples;
  } rows[] = {{45, "a"}, {46, "ab"}, {60, "abcdefghijklmnop"}};
  for (const auto& row : rows) {
    OldBuffer buffer;
    ASSERT_TRUE(ReadWavSamples(FileOf(folder, row.fileBytes), buffer.samples, buffer.count)) << row.fileBytes;
    EXPECT_EQ(buffer.count, row.fileBytes - 44);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.samples), row.samples);
  }
}

TEST(ReadWavSamples, FailureLeavesTheCallersBufferAsItWas) {
  ScratchFolder folder;
  const std::string fifo = folder.File("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {FileOf(folder, 44), FileOf(folder, 0), folder.File("missing.wav"), folder.Path(), fifo}) {
    OldBuffer buffer;
    uint8_t* const before = buffer.samples;
    EXPECT_FALSE(ReadWavSamples(path, buffer.samples, buffer.count)) << path;
    EXPECT_EQ(buffer.samples, before);
    EXPECT_EQ(buffer.count, 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.samples), "old");
  }
}

TEST(ReadWavSamples, TakesANullBufferToo) {
  ScratchFolder folder;
  uint8_t* samples = nullptr;
  size_t count = 0;
  ASSERT_TRUE(ReadWavSamples(FileOf(folder, 47), samples, count));
  EXPECT_EQ(count, 3u);
  std::free(samples);
}

}  // namespace
