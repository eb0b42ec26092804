#include "common/base/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "testsupport/TestSupport.h"

namespace {

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(ReadFileToString, EndsAtTheFirstNulByte) {
  ScratchFolder folder;
  WriteRaw(folder.File("text"), "line one\nline two\n");
  WriteRaw(folder.File("binary"), std::string("ab\0cd", 5));
  WriteRaw(folder.File("empty"), "");
  EXPECT_EQ(ReadFileToString(folder.File("text")), "line one\nline two\n");
  EXPECT_EQ(ReadFileToString(folder.File("binary")), "ab");
  EXPECT_EQ(ReadFileToString(folder.File("empty")), "");
  EXPECT_EQ(ReadFileToString(folder.File("missing")), "");
  EXPECT_EQ(ReadFileToString(folder.Path()), "");
}

TEST(ReadFileTail, ReadsAtMostTheLastBytes) {
  ScratchFolder folder;
  WriteRaw(folder.File("digits"), "0123456789");
  WriteRaw(folder.File("binary"), std::string("ab\0cd", 5));
  const struct {
    const char* file;
    size_t maxBytes;
    std::string tail;
  } rows[] = {
      {"digits", 3, "789"},  {"digits", 9, "123456789"}, {"digits", 10, "0123456789"},
      {"digits", 11, "0123456789"}, {"digits", 0, ""},   {"binary", 5, "ab"},
      {"binary", 4, "b"},    {"binary", 2, "cd"},        {"missing", 5, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ReadFileTail(folder.File(row.file), row.maxBytes), row.tail) << row.file << " " << row.maxBytes;
  }
  EXPECT_EQ(ReadFileTail(folder.Path(), 5), "");
}

// Past 4 GiB of holes: only the tail is read, and the offset does not wrap.
TEST(ReadFileTail, FindsTheEndOfAFileLargerThan4GiB) {
  ScratchFolder folder;
  const std::string path = folder.File("sparse");
  constexpr off_t kHoles = (off_t{1} << 32) + 7;
  {
    std::ofstream(path, std::ios::binary).close();
    ASSERT_EQ(truncate(path.c_str(), kHoles), 0);
    std::ofstream(path, std::ios::binary | std::ios::app) << "the end";
  }
  EXPECT_EQ(ReadFileTail(path, 7), "the end");
  EXPECT_EQ(ReadFileTail(path, 9), "") << "a NUL of the holes comes first";
}

TEST(FileSizeAndExistence, ReportTheFileOrZero) {
  ScratchFolder folder;
  WriteRaw(folder.File("five"), std::string("ab\0cd", 5));
  EXPECT_EQ(GetFileSize(folder.File("five").c_str()), 5);
  EXPECT_EQ(GetFileSize(folder.File("missing").c_str()), 0);
  EXPECT_EQ(GetFileSize(nullptr), 0);
  EXPECT_EQ(GetFileSize(folder.Path().c_str()), 0);
  // A FIFO in a file's place is measured as nothing, without waiting for a writer.
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(GetFileSize(folder.File("fifo").c_str()), 0);
  EXPECT_TRUE(FileExists(folder.File("five")));
  EXPECT_FALSE(FileExists(folder.File("missing")));
}

TEST(WriteStrToFile, ReplacesOrAppendsAndRefusesEmptyText) {
  ScratchFolder folder;
  const std::string path = folder.File("out.txt");
  EXPECT_FALSE(WriteStrToFile("w", path, ""));
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(WriteStrToFile("w", path, "first"));
  EXPECT_TRUE(WriteStrToFile("a+", path, "|second"));
  EXPECT_EQ(ReadWholeFile(path), "first|second");
  EXPECT_TRUE(WriteStrToFile("w", path, std::string("new\0hidden", 10)));
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_FALSE(WriteStrToFile("w", folder.File("missing/out.txt"), "x"));
}

TEST(WriteFBytes, WritesEveryByteOrReportsMinusOne) {
  ScratchFolder folder;
  const std::string bytes("a\0b\0c", 5);
  EXPECT_EQ(WriteFBytes(folder.File("out.bin"), "wb", bytes.data(), bytes.size()), 5);
  EXPECT_EQ(ReadWholeFile(folder.File("out.bin")), bytes);
  EXPECT_EQ(WriteFBytes(folder.File("missing/out.bin"), "wb", bytes.data(), bytes.size()), -1);
}

// The bytes sit in the stream's buffer until the close, which is where a full
// disk shows.
TEST(WriteFBytes, ReportsMinusOneWhenTheBytesCannotBeStored) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(WriteFBytes("/dev/full", "wb", "abc", 3), -1);
}

TEST(RemoveFile, GoneIsSuccessAndAFileThatStaysIsFailure) {
  ScratchFolder folder;
  const std::string path = folder.File("victim");
  WriteRaw(path, "x");
  EXPECT_EQ(RemoveFile(path), 0);
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(RemoveFile(path), 0);
  // A directory is not a file that unlink can remove.
  ASSERT_EQ(mkdir(folder.File("folder").c_str(), 0700), 0);
  EXPECT_EQ(RemoveFile(folder.File("folder")), -1);
}
