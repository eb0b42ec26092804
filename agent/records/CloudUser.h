#pragma once
// A peer that this client reaches over UDP, or a user that it monitors, filed
// by numeric user id.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "agent/records/HostDataSet.h"
#include "agent/records/NetworkSession.h"
#include "agent/records/RecordCommandInfos.h"
#include "agent/records/RequestInfos.h"
#include "common/base/Indexable.h"

class CloudUser : public Indexable {
 public:
  explicit CloudUser(uint32_t numericUserId);
  ~CloudUser() override;
  CloudUser(const CloudUser&) = delete;
  CloudUser& operator=(const CloudUser&) = delete;

  // Peers leave their table only by the agent's own rules.
  bool IsExpired() override { return false; }
  void Touch() override;

  // Replaces the session cipher with one built from the exchange; on failure
  // the peer has none.
  bool CreateSession(const RequestInfos& exchange, uint32_t ownNumericId);
  // Counter mode through the peer's cipher; false without one.
  bool Crypt(const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output);
  // A recorder node: its certificate names the recorder user type.
  bool IsRecorder() const;
  // Back to the just-built state for a peer that logged in anew; keeps the
  // numeric id, the last activity, `jumbo` and `monitoringRiskLevel`.
  void StateClean();

  int64_t lastActivity = 0;
  std::list<HostDataSet> endpoints;  // UDP endpoints; the last one is the best
  std::unique_ptr<NetworkSession> session;
  RequestInfos exchange;  // the last handshake texts and certificate
  RecordCommandInfos rec_infos;
  IndexableMap contacts;  // NetworkContact by numeric id, of a monitored user
  uint32_t numericUserID;
  std::list<std::string> captureStatuses;  // acknowledged, oldest first, at most 4
  // This side's AES128CHANNEL_REQUEST awaits its SESSION_AES_128_ANSWER; no
  // other answer is taken, so an old one replayed cannot switch the key.
  bool channelAnswerAwaited = false;
  bool jumbo = false;
  uint32_t monitoringRiskLevel = 0;
};
