#include "client/bridge/BrowserBridgeIntake.h"

#include <cstdlib>

#include "agent/ClientCoreAgent.h"
#include "client/bridge/LogRedaction.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr uint8_t kBridgeDatatype = 3;
constexpr unsigned kLoginData = 101;
constexpr unsigned kMobileLogout = 105;
constexpr unsigned kHighestMessageCode = 255;
const char* const kHeartbeatPath = "bridgetest/";

// One period of the wait for the reply numbered `sequence`.
bool TakeReplyWithinPeriod(ClientCoreAgent& agent, uint32_t sequence, const BridgeReplyPoll& poll,
                           job_unit_context& reply) {
  if (!poll.pause) return agent.WaitForBridgePackage(sequence, poll.period, reply);
  if (agent.isBridgePackageFound(sequence, reply)) return true;
  poll.pause(poll.period);
  return false;
}

// Waits until the reply numbered `sequence` comes; the periods left, and the
// reply's code in `replyCode` (0 when none came).
int AwaitReply(ClientCoreAgent& agent, uint32_t sequence, const BridgeReplyPoll& poll, unsigned& replyCode) {
  replyCode = 0;
  for (int counter = poll.limit; counter > 0; --counter) {
    job_unit_context reply;
    if (TakeReplyWithinPeriod(agent, sequence, poll, reply)) {
      std::free(reply.data_buffer);
      replyCode = reply.message_code;
      return counter;
    }
  }
  return 0;
}

}  // namespace

unsigned ExpectedBridgeReply(unsigned code) {
  switch (code) {
    case 102:  // COMMAND_VERIFY_LOGIN: VERIFY_LOGIN_OK
      return 120;
    case 103:  // VERIFY_SESSION: SESSION_ACTIVE
      return 122;
    case 106:  // REMOTE_PARTY_CONNECTION_LOOKUP: REMOTE_PARTY_CONNECTED
    case 115:  // REMOTE_PARTY_CONNECTION_CHECK: REMOTE_PARTY_CONNECTED
      return 124;
    case 114:  // REQUEST_SET_SPEAKER_VOLUME: SPEAKER_VOLUME_SET
      return 126;
    default:
      return 0;
  }
}

int ProcessBridgeRequest(ClientCoreAgent& agent, const std::string& logPath, const std::string& path,
                         const std::string& message, const BridgeReplyPoll& poll, WaitingRequests& waiting) {
  try {
    const auto slash = path.find('/');
    const std::string pathText = slash == std::string::npos ? path : path.substr(slash + 1);
    const uint32_t code = LeadingDecimal(pathText);  // saturates, so no code wraps into range
    if (code > kHighestMessageCode) {
      LogToFile("a+", logPath, "ProcessWebBridgeMessage REFUSED ...uri=%s : message code above %u .\n",
                pathText.c_str(), kHighestMessageCode);
      agent.Clean(false);
      return -1;
    }
    const unsigned expected = ExpectedBridgeReply(code);
    const WaitingRequests::Slot slot =
        expected != 0 ? waiting.TryTake(static_cast<unsigned>(code)) : WaitingRequests::Slot(nullptr, 0);
    if (expected != 0 && !slot.Taken()) {
      LogToFile("a+", logPath,
                "ProcessWebBridgeMessage BUSY ...uri=%s messageCode=%u : too many requests wait for a reply .\n",
                pathText.c_str(), static_cast<unsigned>(code));
      agent.Clean(false);
      return -1;
    }
    const bool heartbeat = pathText == kHeartbeatPath;
    const uint32_t ownId = agent.GetMyNumericID();
    const uint32_t sequence = agent.NextBridgeSequenceNumber();
    const uint32_t senderId = code == kLoginData || code == kMobileLogout ? 0 : ownId;
    const std::string logged = heartbeat ? std::string() : RedactBridgeMessage(code, message);
    if (!heartbeat) {
      LogToFile("a+", logPath, "ProcessWebBridgeMessage PUSH  ...uri=%s messageCode=%u  senderID=%u  reqSessionId=%u message=%s .\n",
                pathText.c_str(), static_cast<unsigned>(code), senderId, sequence, logged.c_str());
    }
    agent.PostInternalMessage(static_cast<uint8_t>(code), senderId, sequence, message, "", "", 0, 0, kBridgeDatatype);

    int result = 0;
    int counter = poll.limit;
    if (expected != 0) {
      unsigned replyCode = 0;
      counter = AwaitReply(agent, sequence, poll, replyCode);
      result = replyCode == expected ? 0 : -1;
    }
    if (!heartbeat) {
      LogToFile("a+", logPath,
                "ProcessWebBridgeMessage FINISH ...uri=%s ..  messageCode=%u  senderID=%u  reqSessionId=%u message=%s "
                "expected_good_response_code=%u  counter =%d   ret=%d .\n",
                pathText.c_str(), static_cast<unsigned>(code), senderId, sequence, logged.c_str(), expected, counter,
                result);
    }
    agent.Clean(false);
    return result;
  } catch (...) {
    LogToFile("a+", logPath, "ERROR: CBrowserBridge::ProcessMessage() caught an exeption.\n");
    agent.Clean(false);
    return -1;
  }
}
