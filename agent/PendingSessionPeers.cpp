// Call invitations to peers that were not connected yet: each waits, at most
// 60 s, for the binding with its peer to complete. The bridge's call requests
// add them, one for each callee and session they name: the newest
// kMaxPendingSessionPeers wait, older ones give way.

#include <algorithm>

#include "agent/ClientCoreAgent.h"
#include "agent/MsgBuilder.h"

namespace {
constexpr uint8_t IDENTITY_CONFIRM = 176;
constexpr uint8_t kSignallingDatatype = 2;
// A user places one call at a time.
constexpr size_t kMaxPendingSessionPeers = 16;
}  // namespace

void ClientCoreAgent::AddPendingSessionPeer(uint32_t peerId, uint32_t sessionId, const std::string& name) {
  const bool waiting = std::any_of(
      pendingSessionPeers_.begin(), pendingSessionPeers_.end(),
      [&](const PendingSessionEntry& entry) { return entry.userID == peerId && entry.sessionID == sessionId; });
  if (waiting) return;
  PendingSessionEntry entry;
  entry.sessionID = sessionId;
  entry.userID = peerId;
  entry.name = name;
  entry.created = now_();
  if (pendingSessionPeers_.size() >= kMaxPendingSessionPeers) pendingSessionPeers_.pop_front();
  pendingSessionPeers_.push_back(entry);
}

void ClientCoreAgent::OnPendingPeerBound(uint32_t peerId, const UserCertificate& certificate) {
  const auto entry = std::find_if(pendingSessionPeers_.begin(), pendingSessionPeers_.end(),
                                  [peerId](const PendingSessionEntry& waiting) { return waiting.userID == peerId; });
  if (entry == pendingSessionPeers_.end()) return;
  const PendingSessionEntry invitation = *entry;
  pendingSessionPeers_.erase(entry);
  MsgBuilder::StoreContactCertificate(Contacts(), &certificate);
  job_unit_context job;
  job.message_code = IDENTITY_CONFIRM;
  job.datatype = kSignallingDatatype;
  job.Sender_ID = peerId;
  job.Receiver_ID = GetMyNumericID();
  job.session_ssrc = invitation.sessionID;
  job.uname = certificate.UserName;
  job.message_text = invitation.name;
  job.created = now_();
  callback_(0, &job, context_);
}
