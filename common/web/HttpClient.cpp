#include "common/web/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/base/FileHelpers.h"
#include "common/base/Log.h"
#include "common/base/Settings.h"

namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TransferHandle = std::unique_ptr<CURL, EasyCleanup>;

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

TransferHandle NewTransfer() {
  InitHttpClient();
  TransferHandle handle(curl_easy_init());
  if (!handle) return handle;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings::HttpConnectTimeoutSeconds());
  // A server that goes silent fails the transfer instead of holding the thread.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings::HttpStallTimeoutSeconds());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  return handle;
}

void EmptyResponse(MemoryStruct& response) {
  std::free(response.memory);
  response.memory = nullptr;
  response.size = 0;
  response.allocated = 0;
}

// The steps that Post and HTTP_Get share once their own options are set.
int PerformIntoMemory(CURL* handle, const std::string& url, MemoryStruct& response, std::string& logText) {
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &MemoryStruct::CurlOnDataCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl/7.43");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode result = curl_easy_perform(handle);
  int status = 0;
  if (result != CURLE_OK) {
    logText = "REQUEST FAILED : \n URL: " + url + "\n Error:" + (errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
    EmptyResponse(response);
    status = -1;
  }
  if (response.memory != nullptr && response.size < response.allocated) response.memory[response.size] = '\0';
  return status;
}

struct FileStream {
  int descriptor = -1;
  uint64_t written = 0;
  uint64_t maxBytes = 0;
  bool failed = false;

  static size_t OnData(void* data, size_t elementSize, size_t elementCount, void* target) {
    auto* stream = static_cast<FileStream*>(target);
    const size_t length = elementSize * elementCount;
    if (stream->written + length > stream->maxBytes) return 0;
    size_t done = 0;
    while (done < length) {
      const ssize_t count = write(stream->descriptor, static_cast<char*>(data) + done, length - done);
      if (count <= 0) {
        stream->failed = true;
        return 0;
      }
      done += static_cast<size_t>(count);
    }
    stream->written += length;
    return length;
  }
};

}  // namespace

void InitHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t MemoryStruct::CurlOnDataCallback(void* data, size_t elementSize, size_t elementCount, void* target) {
  auto* response = static_cast<MemoryStruct*>(target);
  const uint64_t length = static_cast<uint64_t>(elementSize) * elementCount;
  const uint64_t needed = response->size + length + 1;
  if (needed > response->limit) return 0;
  if (needed > response->allocated) {
    void* grown = std::realloc(response->memory, needed);
    if (grown == nullptr) return 0;
    response->memory = static_cast<char*>(grown);
    response->allocated = static_cast<uint32_t>(needed);
  }
  std::memcpy(response->memory + response->size, data, length);
  response->size += length;
  response->memory[response->size] = '\0';
  return length;
}

int Post(const std::string& host, const std::string& resourcePath, const void* body, int32_t bodyLength,
         MemoryStruct& response, std::string& logText, bool secure, const std::vector<std::string>& extraHeaders) {
  const std::string url = (secure ? "https://" : "http://") + host + resourcePath;
  logText = "TRACE::Before calling :::Post (posix) " + url;
  TransferHandle handle = NewTransfer();
  if (!handle) return -1;
  curl_slist* lines = nullptr;
  for (const std::string& line : extraHeaders) {
    curl_slist* longer = curl_slist_append(lines, line.c_str());
    if (longer == nullptr) {
      curl_slist_free_all(lines);
      return -1;
    }
    lines = longer;
  }
  const HeaderList headers(lines);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle.get(), CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body != nullptr ? body : "");
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength > 0 ? bodyLength : 0));
  return PerformIntoMemory(handle.get(), url, response, logText);
}

int HTTP_Get(bool /*secure: an https URL is verified whatever the flag says*/, const std::string& url,
             MemoryStruct& response, std::string& logText) {
  logText = "TRACE::Before calling :::HTTP_Get (posix) " + url;
  TransferHandle handle = NewTransfer();
  if (!handle) return -1;
  return PerformIntoMemory(handle.get(), url, response, logText);
}

int64_t DownloadToFile(bool secure, bool binary, const std::string& url, const std::string& filePath,
                       const char* logPath) {
  MemoryStruct response;
  response.memory = static_cast<char*>(std::malloc(kDownloadBufferBytes));
  if (response.memory == nullptr) return -1;
  response.allocated = kDownloadBufferBytes;
  response.limit = kHttpResponseLimit;
  std::string logText;
  int64_t result = -1;
  if (HTTP_Get(secure, url, response, logText) == 0) {
    if (binary) {
      if (WriteFBytes(filePath, "wb", response.memory, response.size) > 0)
        result = static_cast<int64_t>(response.size);
      else
        ReportSystemError("WriteFBytes failed : ", "Error", "", logPath);
    } else {
      if (WriteStrToFile("w", filePath, response.memory))
        result = static_cast<int64_t>(response.size);
      else
        ReportSystemError("WriteStrToFile failed : ", "Error", "", logPath);
    }
  }
  // HTTP_Get has already freed and cleared the buffer when it failed.
  std::free(response.memory);
  return result;
}

bool DownloadStraightToFile(const std::string& url, const std::string& filePath, uint64_t maxBytes,
                            std::chrono::seconds timeLimit) {
  TransferHandle handle = NewTransfer();
  if (!handle) return false;
  if (timeLimit.count() > 0) curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, static_cast<long>(timeLimit.count()));
  const std::string partPath = filePath + ".part";
  unlink(partPath.c_str());
  FileStream stream;
  stream.maxBytes = maxBytes;
  stream.descriptor = open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (stream.descriptor < 0) return false;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &FileStream::OnData);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &stream);
  const bool received = curl_easy_perform(handle.get()) == CURLE_OK && !stream.failed;
  const bool stored = close(stream.descriptor) == 0 && received && rename(partPath.c_str(), filePath.c_str()) == 0;
  if (!stored) unlink(partPath.c_str());
  return stored;
}
