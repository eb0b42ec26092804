#include "common/net/SendFailureLog.h"

#include <algorithm>

#include "common/base/Log.h"
#include "common/base/SteadyMilliseconds.h"
#include "common/net/SocketHelpers.h"

namespace {

unsigned long long Count(uint64_t value) { return static_cast<unsigned long long>(value); }

long long Seconds(int64_t milliseconds) { return static_cast<long long>(milliseconds / 1000); }

}  // namespace

SendFailureLog::SendFailureLog() : SendFailureLog(&SteadyMilliseconds) {}

void SendFailureLog::Failed(int error, const std::string& logPath) {
  if (IsUnreportedNetworkError(error)) return;
  const int64_t now = now_();
  if (!inBurst_) {
    inBurst_ = true;
    burstStartMs_ = now;
    burstFailures_ = 0;
  }
  ++burstFailures_;
  if (WroteWithin(spacingMs_, now)) {
    ++unreported_;
    return;
  }
  ReportFailure(error, now, logPath);
}

void SendFailureLog::Succeeded(const std::string& logPath) {
  if (!inBurst_) return;
  const int64_t now = now_();
  if (unreported_ > 0) {
    // The closing line waits for a send a second after the last line.
    if (WroteWithin(kShortestSpacingMs, now)) return;
    LogToFile("a+", logPath,
              "  UDPsend : sends go out again after %llu failed sends in %lld s, %llu of them not logged ",
              Count(burstFailures_), Seconds(now - burstStartMs_), Count(unreported_));
    lastWriteMs_ = now;
  }
  EndBurst();
}

bool SendFailureLog::WroteWithin(int64_t spacingMs, int64_t now) const {
  return wroteAny_ && now - lastWriteMs_ < spacingMs;
}

void SendFailureLog::ReportFailure(int error, int64_t now, const std::string& logPath) {
  ReportNetworkErrorNumber(error, "UDPsend", "send failed:", "", logPath.c_str());
  if (unreported_ > 0) {
    LogToFile("a+", logPath, "  UDPsend : %llu more failed sends not logged; %llu in this burst of %lld s ",
              Count(unreported_), Count(burstFailures_), Seconds(now - burstStartMs_));
  }
  // The burst's first report keeps the shortest spacing: the next comes a
  // second later.
  if (burstFailures_ > 1) spacingMs_ = std::min(2 * spacingMs_, kLongestSpacingMs);
  unreported_ = 0;
  wroteAny_ = true;
  lastWriteMs_ = now;
}

void SendFailureLog::EndBurst() {
  inBurst_ = false;
  unreported_ = 0;
  spacingMs_ = kShortestSpacingMs;
}
