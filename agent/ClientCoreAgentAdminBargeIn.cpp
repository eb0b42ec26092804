// Barge-in: an administrator's client sends its barge-in text to the
// monitored user's client (150), whose controller plays it (188).

#include "agent/AgentMessageCodes.h"
#include "agent/AgentPayloadText.h"
#include "agent/ClientCoreAgent.h"
#include "agent/PeerHandshake.h"
#include "common/base/Log.h"

namespace {

constexpr uint8_t kLocalDatatype = 4;

}  // namespace

void ClientCoreAgent::ProcessRequestToBarginRemoteTarget(const std::string& userName, const job_unit_context& job) {
  if (userName.empty()) {
    LogToFile("a+", LogPath(), "[ERROR] ProcessRequestToBarginRemoteTarget :  Uname empty !!! ");
    return;
  }
  CloudUser* target = FindCloudUserByName(userName);
  if (target != nullptr) SendBargeInRequest(*target, job);
}

bool ClientCoreAgent::SendBargeInRequest(CloudUser& peer, const job_unit_context& job) {
  const std::string text = StoredPayloadText(job);
  return SendToHost(&peer, COMMAND_REQUEST_LIVE_MONITORING_BARGEIN, reinterpret_cast<const uint8_t*>(text.c_str()),
                    static_cast<uint32_t>(text.size() + 1), true, 0, true);
}

// Only an administrator may barge in. The text travels with its real length:
// the controller reads payloads by their length.
void ClientCoreAgent::OnBargeInRequest(job_unit_context& job) {
  CloudUser* sender = OpenPeerMessage(job);
  if (sender == nullptr) {
    LogToFile("a+", LogPath(), "   LIVE_MONITORING_BARGEIN REQUEST VERIF VAIL   ");
    return;
  }
  if (!sender->exchange.certificate.IsAdministrator()) {
    LogToFile("a+", LogPath(), "   LIVE_MONITORING_BARGEIN REJECTED : NOT ADMIN CERTIFICATE   ");
    return;
  }
  const std::string text = PayloadText(job);
  LogToFile("a+", LogPath(), "  ----INCOMMING COMMAND_REQUEST_LIVE_MONITORING_BARGEIN to:  %s . ", text.c_str());
  // The controller drops a control message as a repeat when one with the same
  // code, sender and text field came less than 4 s before: with the text
  // there, a different barge-in soon after the last one is not lost.
  PostAppPayload(LOCALMSG_BARGE_IN_MODE_ACTIVATED, kLocalDatatype, false, text, text);
}
