#pragma once
// Blocking HTTP and HTTPS transfers over libcurl. Each call makes and releases
// its own transfer on the caller's thread, so any thread may call at any time.
//
// Every transfer gives up when it cannot connect within
// settings::HttpConnectTimeoutSeconds() or receives nothing for
// settings::HttpStallTimeoutSeconds(); only http and https URLs are fetched.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest answer body accepted, NUL included.
inline constexpr uint32_t kHttpResponseLimit = 31457280;
// The buffer that DownloadToFile starts with.
inline constexpr uint32_t kDownloadBufferBytes = 20971520;

// An answer body collected in memory. The caller sets it up (memory null and
// allocated 0 to grow from nothing, or its own malloc buffer and that buffer's
// size) and frees `memory` after use.
struct MemoryStruct {
  char* memory = nullptr;  // the body so far, followed by a NUL once anything is stored
  uint64_t size = 0;       // body bytes held, the NUL not counted
  uint32_t limit = kHttpResponseLimit;  // largest buffer the body may need, NUL included
  uint32_t allocated = 0;  // bytes the buffer holds now

  // libcurl's write callback: takes the bytes, or none (failing the transfer)
  // when they would pass the limit or the buffer cannot grow.
  static size_t CurlOnDataCallback(void* data, size_t elementSize, size_t elementCount, void* response);
};

// Makes libcurl ready for use from any thread. Every call below does it on its
// own; a program calls it once on its main thread before its threads start.
void InitHttpClient();

// POSTs `body` to "http[s]://<host><resourcePath>" (`host` may end in
// ":<port>") and collects the answer. 0 on success; -1 on failure, with the
// response emptied and freed and `logText` telling why. An answer status of
// 400 or more is a failure. `extraHeaders` are whole header lines.
int Post(const std::string& host, const std::string& resourcePath, const void* body, int32_t bodyLength,
         MemoryStruct& response, std::string& logText, bool secure,
         const std::vector<std::string>& extraHeaders = {});

// GETs `url` as given; otherwise as Post.
int HTTP_Get(bool secure, const std::string& url, MemoryStruct& response, std::string& logText);

// Fetches `url` and stores the body at `filePath`: in binary mode every byte
// ("wb"), in text mode the text up to its first NUL ("w"). The count of body
// bytes, or -1 (failures to write are reported to `logPath`).
int64_t DownloadToFile(bool secure, bool binary, const std::string& url, const std::string& filePath,
                       const char* logPath);

// Streams `url` into `filePath`, created owner-only through a temporary file
// that replaces it only when the whole body arrived. False, with no file left
// behind, on any failure: an answer status of 400 or more, a body of more than
// `maxBytes`, a transfer that takes longer than `timeLimit` as a whole (zero:
// only the stall time applies), a write error.
bool DownloadStraightToFile(const std::string& url, const std::string& filePath,
                            uint64_t maxBytes = kHttpResponseLimit,
                            std::chrono::seconds timeLimit = std::chrono::seconds::zero());
