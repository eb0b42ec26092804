#pragma once
// Helpers shared by the tests: a scratch folder removed at the end, whole-
// file reads and counting a text's occurrences (log lines, mostly).

#include <cstddef>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);

// How often `part` occurs in `text`, overlapping occurrences included.
size_t CountOccurrences(const std::string& text, const std::string& part);
