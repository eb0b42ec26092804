// The kill: an administrator's order (107) makes the target's client end
// through COMMAND_FORCE_TERMINATE (73), which carries the target's own traffic
// key; the receiving side checks the key and the sender's administrator
// certificate before it logs its user out.

#include <openssl/crypto.h>

#include "agent/AgentMessageCodes.h"
#include "agent/AgentPayloadText.h"
#include "agent/ClientCoreAgent.h"
#include "agent/PeerHandshake.h"
#include "common/base/HeldRecordBytes.h"
#include "common/base/Log.h"

namespace {

constexpr uint8_t kSignallingDatatype = 2;
// Orders come through the bridge, each with a name of up to a megabyte, and
// wait 60 s: an administrator kills a few users a minute.
constexpr size_t kMaxKillTargets = 64;
constexpr size_t kMaxKillTargetBytes = 2u << 20;

}  // namespace

void ClientCoreAgent::ProcessRequestToKillTarget(const std::string& userName) {
  LogToFile("a+", LogPath(), "-- ProcessRequestToKillTarget :  %s  ", userName.c_str());
  if (userName.empty()) {
    LogToFile("a+", LogPath(), "[ERROR] ProcessRequestToKillTarget :  Uname empty !!! ");
    return;
  }
  CloudUser* target = FindCloudUserByName(userName);
  if (target != nullptr) {
    SendForceTerminate(target);
    return;
  }
  // OnNetworkBindingAnswer sends the order once the user's handshake
  // completed; RunPeriodicTasks drops it after 60 s.
  job_unit_context order;
  order.uname = userName;
  order.created = Now();
  if (killTargets_.size() >= kMaxKillTargets ||
      HeldRecordBytes(killTargets_) + HeldRecordBytes(order) > kMaxKillTargetBytes) {
    if (killTargetDrops_.Count(Now()))
      LogToFile("a+", LogPath(),
                "[WARNING] ProcessRequestToKillTarget : %zu orders wait for their users already: order dropped (the "
                "first of a burst; %llu dropped in the burst before) ",
                killTargets_.size(), static_cast<unsigned long long>(killTargetDrops_.PreviousBurstSize()));
    return;
  }
  killTargets_.push_back(order);
  StartWorkerTask(WTASK_REQUEST_USER_NUMERIC_ID, nullptr, userName, "", 0, 0, 0, 0);
}

bool ClientCoreAgent::SendForceTerminate(CloudUser* peer) {
  if (peer == nullptr) return false;
  const std::string& key = peer->exchange.certificate.FogKey;
  return SendToHost(peer, COMMAND_FORCE_TERMINATE, reinterpret_cast<const uint8_t*>(key.c_str()),
                    static_cast<uint32_t>(key.size() + 1), true, 0, false);
}

void ClientCoreAgent::OnForceTerminate(job_unit_context& job) {
  CloudUser* sender = OpenPeerMessage(job);
  if (sender == nullptr) return;
  std::string key = PayloadText(job);
  const bool ownKey = HasOwnTrafficKey(key);
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(job.data_buffer, job.length);
  if (!ownKey) {
    LogToFile("a+", LogPath(), "   REQUEST VERIF VAIL   ");
    return;
  }
  const UserCertificate& certificate = sender->exchange.certificate;
  LogToFile("a+", LogPath(), "  ----INCOMMING.  COMMAND_FORCE_TERMINATE from:  %s  Sender_ID=%u . ",
            certificate.UserName.c_str(), job.Sender_ID);
  if (!certificate.IsAdministrator()) {
    LogToFile("a+", LogPath(), "   REJECTED : NOT ADMIN CERTIFICATE   ");
    return;
  }
  // The controller reads only the abort byte: a forced logout.
  std::string text = Builder().MyCertificate().FogKey;
  PostAppPayload(MOBILE_LOGOUT, kSignallingDatatype, true, text);
  OPENSSL_cleanse(text.data(), text.size());
}
