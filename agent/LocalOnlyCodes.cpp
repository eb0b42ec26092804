#include "agent/LocalOnlyCodes.h"

namespace {

constexpr uint8_t kBridgeDatatype = 3;
constexpr uint8_t kLocalDatatype = 4;
constexpr uint8_t kCmdRec = 108;
constexpr uint8_t kCmdRecStop = 109;
constexpr uint8_t kConnectNode = 172;
constexpr uint8_t kReportCandidate = 173;
constexpr uint8_t kVideoPlayerDeleteRegistration = 174;
constexpr const char* kLoopbackAddress = "127.0.0.1";

bool InRange(uint8_t code, uint8_t first, uint8_t last) { return code >= first && code <= last; }

}  // namespace

bool IsInternalPost(const job_unit_context& job) { return job.Str.empty() && job.remote_port == 0; }

bool IsRefusedNetworkMessage(const job_unit_context& job) {
  if (IsInternalPost(job)) return false;
  if (job.datatype == kBridgeDatatype || job.datatype == kLocalDatatype) return true;
  const uint8_t code = job.message_code;
  // Signed server commands that other clients forward; their signature
  // decides.
  if (code == kCmdRec || code == kCmdRecStop) return false;
  // 106 and 115 (lookups) lie in the first range: they serve the bridge only;
  // 107, the kill order, too.
  if (InRange(code, 101, 119) || InRange(code, 175, 188) || code == kConnectNode) return true;
  if (code == kReportCandidate || code == kVideoPlayerDeleteRegistration) return job.Str != kLoopbackAddress;
  return false;
}
