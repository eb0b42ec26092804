// The builder's life, its web-service hosts and the web transport with its
// request log.

#include "agent/MsgBuilder.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent/SecureEnvelope.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Base64.h"
#include "common/base/Log.h"
#include "common/base/RecursiveMutex.h"
#include "common/base/SecondsClock.h"
#include "common/base/Settings.h"
#include "common/crypto/AESModule.h"
#include "common/crypto/CryptoMsgModule.h"
#include "common/web/HttpClient.h"
#include "common/xml/XmlDataParser.h"

namespace {

constexpr const char* kLogLock = "Get MsgBuilder mutex  ";
constexpr const char* kTransferLogLock = "Get MsgBuilder mutex ";

struct HostTypeRange {
  long first;
  long last;
  int32_t transport;
  const char* name;
};
constexpr HostTypeRange kHostTypeRanges[] = {
    {20, 24, MsgBuilder::kTransportHttp, "TRANSPORT_HTTP"},
    {25, 29, MsgBuilder::kTransportHttps, "TRANSPORT_HTTPS"},
    {30, 39, MsgBuilder::kTransportUdp, "TRANSPORT_UDP"},
};

// The value of the type's leading decimal digits; -1 when it has none.
long LeadingNumber(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return digits == 0 ? -1 : std::stol(text.substr(0, digits));
}

// A one-time key or vector of the web suite, decoded from its Base64 text.
bool DecodeBlock(const std::string& text, uint8_t (&block)[AESModule::kBlockSize]) {
  constexpr int kBlockBytes = static_cast<int>(AESModule::kBlockSize);
  int capacity = kBlockBytes;
  return Base64Decode(text.c_str(), static_cast<int>(text.size()), block, &capacity) && capacity == kBlockBytes;
}

// The raw answer bytes up to their first NUL, for the request log.
std::string RawPrefix(const char* bytes, uint64_t size) {
  if (bytes == nullptr) return std::string();
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(size)));
}

}  // namespace

MsgBuilder::MsgBuilder(const std::string& logPath) : logPath_(logPath), now_(NowSeconds) {
  CreateRecursiveMutex(&mutex_, " CoreAgent::Create TaskMutex ");
}

MsgBuilder::~MsgBuilder() { DestroyMutex(&mutex_); }

void MsgBuilder::Init(AgentMessageCallback callback, void* owner, const std::string& logPath, int32_t webTaskValue) {
  callback_ = callback;
  owner_ = owner;
  webTaskValue_ = webTaskValue;
  SetLogPath(logPath);
}

void MsgBuilder::SetLogPath(const std::string& path) {
  logPath_.Set(path);
  rsa_.SetLogPath(path);
}

void MsgBuilder::PostToAgent(job_unit_context& job) const {
  if (callback_ == nullptr) {
    std::free(job.data_buffer);
    job.data_buffer = nullptr;
    return;
  }
  callback_(0, &job, owner_);
}

void MsgBuilder::ClearLoginIdentity() {
  myCertificateText_.clear();
  myCertificateDocument_.clear();
  myCert_.Clear();
  authenticationProof_.clear();
  seenRequestIVs_.Clear();
  ClearWebServiceHosts();
}

void MsgBuilder::AddWebServiceHost(const std::string& hostType, uint32_t numericId, const std::string& mac,
                                   const std::string& ip, uint16_t port, const std::string& publicKey,
                                   const std::string& fogKey, const std::string& resourcePath) {
  AddOrTouchHost(webServiceHosts_, hostType, numericId, mac, ip, port, publicKey, fogKey, resourcePath, 0);
}

int32_t MsgBuilder::GetTransportOfHostType(const std::string& hostType, std::string* name) {
  const long type = LeadingNumber(hostType);
  for (const HostTypeRange& range : kHostTypeRanges) {
    if (type < range.first || type > range.last) continue;
    if (name != nullptr) *name = range.name;
    return range.transport;
  }
  return kTransportHttp;
}

void MsgBuilder::AddToRequestLog(const std::string& text, const char* lockLabel) {
  MutexGuard guard(&mutex_, lockLabel);
  if (!guard.Held()) return;
  job_unit_context entry;
  entry.message_text = text;
  entry.created = now_();
  // Without a failure the log is never reported; what has left the report
  // window would only pile up.
  while (!requestLog_.empty() && entry.created - requestLog_.front().created > kReportWindowSeconds)
    requestLog_.pop_front();
  try {
    requestLog_.push_back(entry);
  } catch (...) {
  }
}

size_t MsgBuilder::RequestLogSize() {
  MutexGuard guard(&mutex_, kLogLock);
  return guard.Held() ? requestLog_.size() : 0;
}

int MsgBuilder::SendWebRequest(const std::string& origin, const std::string& serverPublicKey,
                               const std::string& host, const std::string& resourcePath, uint16_t /*port*/,
                               std::string& request, std::string& answer, std::string& errorText,
                               int32_t transport) {
  RequestInfos exchange;
  exchange.suite = settings::WebSuiteId();
  std::string envelope;
  int32_t envelopeLength = 0;
  if (!CreateOnFLYRequestMessage(serverPublicKey, exchange, request, envelope, envelopeLength)) return -1;
  request = envelope;
  const std::string requestEntry = "\n r_url = " + host + resourcePath + "\n r_length= " +
                                   std::to_string(envelope.size()) + "\n r_origin=  " + origin;
  LogToFile("a+", logPath_, " %s ", requestEntry.c_str());
  AddToRequestLog(requestEntry, kLogLock);
  if (transport != kTransportHttp && transport != kTransportHttps) return kUnsupportedTransport;

  MemoryStruct response;
  std::string transferLog;
  int result = Post(host, resourcePath, envelope.data(), static_cast<int32_t>(envelope.size()), response,
                    transferLog, transport == kTransportHttps);
  errorText = transferLog;
  if (result == 0) {
    result = DecryptAnswer(exchange.KeyText, exchange.IVText, reinterpret_cast<const uint8_t*>(response.memory),
                           response.size, answer, errorText)
                 ? 0
                 : -1;
  }
  AddToRequestLog("\n ----sysError = " + transferLog + "\n ----responseBuffer.size= " + std::to_string(response.size) +
                      "  responseBuffer(raw) = " + RawPrefix(response.memory, response.size) + " -----\n",
                  kTransferLogLock);
  std::free(response.memory);
  return result;
}

bool MsgBuilder::DecryptAnswer(const std::string& keyText, const std::string& ivText, const uint8_t* body,
                               uint64_t size, std::string& answer, std::string& errorText) {
  uint8_t key[AESModule::kBlockSize];
  uint8_t iv[AESModule::kBlockSize];
  const bool usable = DecodeBlock(keyText, key) && DecodeBlock(ivText, iv) && body != nullptr && size > 0 &&
                      size <= kMaxDecryptedAnswer;
  std::vector<uint8_t> plain;
  if (usable) {
    try {
      plain.resize(static_cast<size_t>(size) + 1, 0);
    } catch (...) {
    }
  }
  bool decrypted = false;
  if (plain.empty()) {
    errorText += " NOT ENOUGH MEMORY TO DECRYPT SERVER DATA";
  } else {
    size_t length = static_cast<size_t>(size);
    decrypted = CryptoMsgModule::CryptBySuite(false, settings::WebSuiteId(), iv, key, sizeof key, body,
                                              length, plain.data());
    if (!decrypted) errorText += " SERVER DATA SYMMETRIC DECRYPTION ERROR";
  }
  if (decrypted) {
    answer.assign(reinterpret_cast<const char*>(plain.data()));
    AddToRequestLog("\n response.length()= " + std::to_string(answer.size()) + " ------ data_len =  " +
                        std::to_string(size),
                    kLogLock);
  }
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(iv, sizeof iv);
  if (!plain.empty()) OPENSSL_cleanse(plain.data(), plain.size());
  return decrypted;
}

bool MsgBuilder::GetResponseField(const std::string& answer, const std::string& name, std::string& value,
                                  std::string& status) {
  std::string unused;
  return GetResponseFields(answer, name, value, std::string(), unused, status);
}

bool MsgBuilder::GetResponseFields(const std::string& answer, const std::string& firstName, std::string& firstValue,
                                   const std::string& secondName, std::string& secondValue, std::string& status) {
  XmlDataParser parser;
  parser.Parse(answer);
  if (!parser.IsParsed()) {
    status = answer;
    return false;
  }
  status.clear();
  parser.GetValue("Status", {}, status, true);
  if (status != "SUCCESS") return false;
  firstValue.clear();
  parser.GetValue(firstName, {}, firstValue, true);
  if (!secondName.empty()) {
    secondValue.clear();
    parser.GetValue(secondName, {}, secondValue, true);
  }
  return true;
}

void MsgBuilder::ReportWebServerError(const std::string& context) {
  std::list<job_unit_context> entries;
  {
    MutexGuard guard(&mutex_, kLogLock);
    if (guard.Held()) entries.swap(requestLog_);
  }
  const int64_t now = now_();
  std::string report = context + " --  (WebServer Error ) :-----------";
  for (const job_unit_context& entry : entries) {
    if (now - entry.created > kReportWindowSeconds || entry.message_text.empty()) continue;
    report += " -- WebRequests infos   len= " + std::to_string(entry.message_text.size()) + "    : " +
              entry.message_text;
  }
  LogToFile("a+", logPath_, " %s ", report.c_str());
}
