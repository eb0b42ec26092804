#pragma once
// A log-file path that one thread may change (log rotation) while others log
// through it. Readers always get their own copy, taken under a small lock, so
// no thread ever holds the text that a rotation is replacing.

#include <mutex>
#include <string>

class LogPathHolder {
 public:
  LogPathHolder() = default;
  explicit LogPathHolder(std::string path) : path_(std::move(path)) {}
  LogPathHolder(const LogPathHolder&) = delete;
  LogPathHolder& operator=(const LogPathHolder&) = delete;

  std::string Get() const;
  void Set(const std::string& path);

  // Reads as a copy, so the holder can stand wherever a path text is passed.
  operator std::string() const { return Get(); }  // NOLINT(google-explicit-constructor)

 private:
  mutable std::mutex mutex_;
  std::string path_;
};
