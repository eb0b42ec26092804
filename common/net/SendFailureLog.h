#pragma once
// Keeps a transport's failed sends from flooding the log during an outage.
//
// A call sends some 17 messages a second; while the network is gone each one
// fails, and a report for each (about 125 bytes) would rotate the log every
// few minutes until nothing from before the outage is left, which is what an
// uploaded log is read for. So the failures of one burst are reported, in the
// usual "Network Error : UDPsend" form, only at growing spacings: the first at
// once, the next a second later, then after 2, 4, 8 s ... up to an hour, each
// with a line that counts the failures left out since the report before. A
// send that goes out again ends the burst, with a line that counts what the
// log has not yet been told. Any two lines are at least a second apart, also
// when failures and successes alternate, and a day of outage writes a few
// dozen reports.
//
// Not thread-safe: its owner serialises the calls (the transport sends under
// its socket lock).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class SendFailureLog {
 public:
  // Milliseconds that never go back.
  using Clock = std::function<int64_t()>;

  static constexpr int64_t kShortestSpacingMs = 1000;
  static constexpr int64_t kLongestSpacingMs = 3600 * 1000;

  // On the steady clock, or on `now`.
  SendFailureLog();
  explicit SendFailureLog(Clock now) : now_(std::move(now)) {}

  // A send failed with `error` (an errno value). The errors that reports
  // always leave out (EAGAIN, EINPROGRESS, ECONNRESET) are not counted.
  void Failed(int error, const std::string& logPath);
  // A send went out.
  void Succeeded(const std::string& logPath);

 private:
  bool WroteWithin(int64_t spacingMs, int64_t now) const;
  void ReportFailure(int error, int64_t now, const std::string& logPath);
  void EndBurst();

  Clock now_;
  bool inBurst_ = false;
  int64_t burstStartMs_ = 0;
  uint64_t burstFailures_ = 0;
  // Failures of the burst that no report has counted yet.
  uint64_t unreported_ = 0;
  int64_t spacingMs_ = kShortestSpacingMs;
  bool wroteAny_ = false;
  int64_t lastWriteMs_ = 0;
};
