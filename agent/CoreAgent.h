#pragma once
// The base of the client's signalling agent. It owns the agent's identity on
// the wire (numeric id, session SSRC, the two datagram counters), the peers it
// knows, the three long-lived datagram transports, the host lists and the
// incoming message list through which every message reaches the agent:
// received datagrams, replies to short-lived transmitters, worker-task results
// and the agent's own posts. It also holds the one sending primitive that all
// signalling and media traffic uses.
//
// Threads: receiver and worker threads only append to the incoming list (under
// its lock); the host lists take their own lock; everything else (sending, the
// counters, the peers and their endpoints) belongs to the manager thread.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent/HostList.h"
#include "agent/IncomingMessageList.h"
#include "agent/KnownSenders.h"
#include "agent/MsgBuilder.h"
#include "agent/VerificationBudget.h"
#include "agent/records/CloudUser.h"
#include "common/base/Indexable.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LogPathHolder.h"
#include "common/net/NetDatagramModule.h"

// Receives every message that the agent does not consume itself; takes over
// the job's data buffer.
using AgentApplicationCallback = AgentMessageCallback;

class CoreAgent {
 public:
  // Send types of SendAppDatagramPack.
  static constexpr int kSendToLocalSender = 1;  // transport B: replies to a local sender
  static constexpr int kSendFirstContact = 2;   // a new short-lived transmitter
  static constexpr int kSendToPeer = 3;         // transport C: everything else
  // A short-lived transmitter ends after this many seconds without traffic.
  static constexpr int kShortLivedSeconds = 15;
  // Both counters start here at every new identity.
  static constexpr uint32_t kFirstCounterValue = 5;
  // A peer's endpoint silent this long is dropped.
  static constexpr int64_t kDeadEndpointSeconds = 31;
  // A peer without endpoints idle longer than this is bad.
  static constexpr int64_t kBadHostSeconds = 20;

  CoreAgent(AgentApplicationCallback callback, void* context, const std::string& logPath);
  virtual ~CoreAgent();
  CoreAgent(const CoreAgent&) = delete;
  CoreAgent& operator=(const CoreAgent&) = delete;

  // Sets the agent up; without `fullSetUp` it stops before the peer table and
  // the transports. Ends the process when they cannot be made.
  virtual bool Create(const std::string& name, bool fullSetUp, int32_t value);
  // Drops the peer's endpoints silent for 31 s or more at `now`.
  virtual void RemoveDeadUDPConnections(int64_t now, CloudUser* peer);
  // Makes the address the peer's best endpoint (type "35") and touches the
  // peer; false without a peer. `force` makes it the contact's best link too
  // where contacts are kept.
  virtual bool RefreshUDPEndpoint(CloudUser* peer, const std::string& ip, uint16_t port, bool force);
  // After a transport failure: removes the address from every peer and from
  // the own host list.
  virtual void ForgetUDPEndpoint(const std::string& ip, uint16_t port);
  // A message that the receive gate opened under a key only its sender
  // holds (the sender's handshake cipher or the own call's session) came
  // from one of the sender's endpoints: that endpoint and the peer are alive
  // at `now`, as a binding answer would show, so a call's media keeps its
  // path for as long as it flows. Nothing else touches them: not a refused
  // message, not plain traffic, not a monitored call's media, which a relay
  // vouches for. The endpoints keep their order.
  void KeepEndpointAlive(const job_unit_context& job, int64_t now);

  // --- Receivers. Port `port` (receiver A) and `port` - 1 (receiver B) on all
  // interfaces, port 0 for system-chosen ones, and receiver C on a port that
  // the system picks. A receiver that cannot be bound ends the process.
  void StartUDPRemoteReceiver(uint16_t port);
  void StartLoopBackUDPReceiver(uint16_t port);
  bool IsLocalReceiverReady() const;
  int ReceiverPortA() const { return portA_; }
  int ReceiverPortB() const { return portB_; }
  int ReceiverPortC() const { return portC_; }

  // --- Intake, from any thread. The intake callback of receivers and worker
  // tasks: stamps the record and appends a copy, its data buffer with it.
  static int PushTask(int unused, job_unit_context* job, void* agent);
  // Posts a message of the agent's own: the payload text with its NUL is the
  // data buffer (length = text length + 1), Receiver_ID is the own numeric id.
  void PostInternalMessage(uint8_t code, uint32_t senderId, uint32_t sessionId, const std::string& payload,
                           const std::string& messageText, const std::string& userName, uint8_t repeatMarker,
                           uint8_t abort, uint8_t datatype);
  // Called from the producer's thread whenever work for the manager thread
  // arrives: a record in the incoming list, or a worker task's result handed
  // straight to the application. Set it before receivers and tasks start.
  void SetArrivalHook(std::function<void()> hook) { incoming_.SetArrivalHook(std::move(hook)); }

  // --- Identity.
  // A new identity: registered, a new SSRC from the clock, both counters at 5.
  void SetMyID(uint32_t numericId);
  uint32_t GetMyNumericID() const { return myNumericId_; }
  bool IsRegistered() const { return registered_; }
  uint32_t SessionSSRC() const { return sessionSsrc_; }
  uint32_t& SequenceCounter() { return sequenceCounter_; }
  uint32_t& GroupCounter() { return groupCounter_; }
  bool RelayerCheckDue() const { return relayerCheckDue_; }
  void ClearRelayerCheckDue() { relayerCheckDue_ = false; }
  void GetServerPublicKey(std::string& text) const;
  void LogSystemInfo();
  const std::string& AgentName() const { return agentName_; }
  std::string LogPath() const { return logPath_.Get(); }
  // Points the agent and its transports at the log's new file.
  void SetLogFileName(const std::string& path);
  // The clock that spaces the transports' reports of failed sends (tests
  // move it by hand).
  void SetSendFailureClock(const SendFailureLog::Clock& now);
  bool StopFlag() const { return stopFlag_; }

  // --- Sending (manager thread).
  // A started transmitter on a system-chosen port that ends itself after
  // `seconds` without a received datagram; null when it cannot be started.
  NetDatagramModule* StartShortLivedUDPTransmitter(int seconds);
  // Sends one message through the transport of `sendType`; the transport's
  // result, or 0 (with a failure line in the log) when there is no transport,
  // the port is 0 or the address has 6 characters or fewer.
  int64_t SendAppDatagramPack(int sendType, const std::string& ip, uint16_t port, uint8_t code, uint8_t datatype,
                              uint32_t receiverId, uint32_t sessionId, uint32_t& sequence, uint32_t& group,
                              const uint8_t* payload, uint32_t length, bool fragment);
  // Sends the message `count` times as separate messages (datatype 2); the
  // last result, -1 for a count below 1.
  int64_t SendRepeated(int sendType, uint8_t code, const std::string& ip, uint16_t port, uint32_t receiverId,
                       uint32_t sessionId, uint32_t& sequence, uint32_t& group, const uint8_t* payload,
                       uint32_t length, int count, bool log, bool fragment);
  void SetShortLivedSeconds(int seconds) { shortLivedSeconds_ = seconds; }

  // --- Host tables.
  // Own endpoints of type `hostType`: every local address when `ip` is
  // shorter than 2 characters. The number added, -1 when the lock failed.
  int AddMyHost(const std::string& hostType, uint16_t port, const std::string& ip, uint32_t sock);
  void CopyMyHosts(HostList& out);
  void AddRelayerHost(const std::string& hostType, uint32_t numericId, const std::string& mac, const std::string& ip,
                      uint16_t port, const std::string& publicKey, const std::string& fogKey);
  HostList CopyRelayerHosts();
  void AddWebServiceHost(const std::string& hostType, uint32_t numericId, const std::string& mac,
                         const std::string& ip, uint16_t port, const std::string& publicKey,
                         const std::string& fogKey, const std::string& resourcePath);
  // A peer without endpoints whose last activity is more than 20 s before `now`.
  bool IsBadHost(int64_t now, const CloudUser* peer) const;
  // Sends to the peer's best endpoint through transport C, encrypted under the
  // peer's session cipher when `encrypt` is set. `session` 0 means the
  // agent's SSRC. True when datagrams went out.
  bool SendToHost(CloudUser* peer, uint8_t code, const uint8_t* payload, uint32_t length, bool encrypt,
                  uint32_t session, bool fragment);
  // Encrypts a copy of the payload under the peer's session cipher, with the
  // number the cipher hands out for the agent's group counter, which then
  // moves past it. False without a ready cipher or a number left.
  bool EncryptForPeer(CloudUser& peer, const uint8_t* payload, uint32_t length, std::vector<uint8_t>& out,
                      uint32_t& number);

  // --- The peer handshake (manager thread). The handlers take a received
  // message whose payload they may change; each says in its name what it
  // answers with `replyCode`.
  // CERT_REQST: answers with the own certificate; keeps nothing.
  bool RespondToIdentificationRequest(job_unit_context& job, uint8_t replyCode, bool log);
  // AES128CHANNEL_REQUEST: files the peer and answers with the session secret
  // sealed for it, a new one when the peer has no cipher yet.
  bool ProcessChannelRequest(job_unit_context& job, uint8_t replyCode, bool log);
  // The peer for the certificate: kept when its login is not newer, reset when
  // it is, made when missing; null when it cannot be filed or names the own
  // id.
  CloudUser* AddCloudUser(const UserCertificate& certificate, uint32_t sessionId, const std::string& ip,
                          uint16_t port, const std::string& suite);
  // SESSION_AES_128_ANSWER from a peer whose AES128CHANNEL_REQUEST awaits
  // it: installs the secret and sends BINDING_REQUEST.
  bool ReceiveChannelReqReply(CloudUser* peer, job_unit_context& job, const std::string& suite, uint8_t replyCode);
  // Sends the binding text under the peer's cipher to the address. Virtual:
  // the periodic checks' tests count the refreshes.
  virtual bool SendBindingRefreshMessage(const std::string& ip, uint16_t port, uint32_t peerId, uint32_t session,
                                 uint8_t code);
  // BINDING_REQUEST: the source becomes the peer's best endpoint and gets
  // BINDING_ANSWER.
  bool OnNetworkBindingRequest(job_unit_context& job, uint8_t replyCode);
  // BINDING_DESTROY: true when it carries the own traffic key.
  bool OnBindingDestroy(job_unit_context& job, CloudUser* sender, bool log);
  CloudUser* FindCloudUser(uint32_t numericId);

  // The first peer, in id order, whose certificate names the user.
  CloudUser* FindCloudUserByName(const std::string& userName);
  // A signed server command checked with the key of each web-service host in
  // turn; true at the first that confirms it.
  bool VerifyServerCommandByHostKeys(const std::string& text, RecordCommandInfos& record) const;

  // --- Costly checks (manager thread). Every RSA operation that a received
  // datagram can set off asks the verification budget first, charged to whom
  // the input shows itself to be, else to the sender's address `source`
  // (VerificationBudget::kOwnInput for the agent's own inputs).
  // A signed server command: its form, then a remembered outcome or a check
  // of its signature within the budget; one that names this user or a bound
  // peer with that user's traffic key draws on that user's share.
  VerificationBudget::Verdict CheckServerCommand(const std::string& source, const std::string& text,
                                                 RecordCommandInfos& record);
  // Tests put in a clock and limits of their own, and count the checks that
  // the budget let through.
  void SetVerificationBudget(VerificationBudget budget);
  const VerificationBudget& Verifications() const { return verifications_; }
  // A recorder's report of a monitored user's session (a peer session request
  // document whose key is not sealed): the session's far user becomes a
  // contact of `target`, filed with `refresh`, and the session is made under
  // it with its display text and time left. True when the report parsed.
  bool ProcessSessionInfosReport(const std::string& text, CloudUser& target, bool refresh);

  IndexableMap& CloudUsers() { return cloudUsers_; }
  MsgBuilder& Builder() { return builder_; }
  // Who the agent knows as a sender, as the receivers, the incoming list and
  // the verification budget see it.
  const KnownSenders& Known() const { return knownSenders_; }
  // The tables behind Known() changed: it is published anew at the next
  // step.
  void MarkKnownSendersChanged() { knownSenders_.MarkChanged(); }

 protected:
  // The peer of a binding message that the receive gate opened (fresh under
  // its cipher, the binding text); null otherwise.
  CloudUser* CheckBinding(const job_unit_context& job);
  // The certificate document of a received 65, 66 or 67 (the payload without
  // its last byte) checked by `verify` when the budget grants the check.
  VerificationBudget::Verdict CheckCertificatePayload(job_unit_context& job, UserCertificate& certificate,
                                                      const std::function<bool(UserCertificate&)>& verify);
  // `cost` costly operations on `bytes` for `requester` that nothing can be
  // remembered for.
  bool GrantCostlyWork(const VerificationBudget::Requester& requester, const std::string& bytes, int cost = 1) {
    return verifications_.Grant(requester, bytes, cost);
  }
  // `cost` costly operations for `requester` on `bytes`, which `hasForm`
  // accepts.
  VerificationBudget::Verdict AffordCostlyWork(const VerificationBudget::Requester& requester,
                                               const std::string& bytes, int cost,
                                               const std::function<bool()>& hasForm) {
    return verifications_.Afford(requester, bytes, cost, hasForm);
  }
  // Who a received certificate document (the payload of a 65, 66 or 67)
  // shows itself to be: the bound peer whose certificate it is, field for
  // field, or nothing beyond the address it claims.
  VerificationBudget::Requester RequesterOfCertificate(const job_unit_context& job);
  // Logs an input dropped on its way to a costly check: one line per burst.
  void ReportDroppedInput(const job_unit_context& job, VerificationBudget::Verdict verdict);
  // The incoming list's internal posts and bridge requests, then a slice of
  // the known senders' messages and one of the strangers'.
  std::list<job_unit_context> TakeIncoming() { return incoming_.Take(); }
  // Publishes who is known: the endpoints where bound peers, linked contacts
  // and relays are, and the web service's hosts. The receivers, the incoming
  // list and the budget read it from then on.
  void PublishKnownSenders(std::set<DatagramSource> boundEndpoints);
  // Whether a change was marked since the last publication.
  bool KnownSendersChangeMarked() { return knownSenders_.TakeChangeMark(); }
  // Messages from the network beyond the last take's slices wait for the
  // next take.
  bool NetworkMessagesWaiting() { return incoming_.NetworkMessagesWaiting(); }
  // Work was handed to the application from a thread other than the manager's,
  // or the manager has to see a change that another thread made.
  void SignalArrival() const { incoming_.SignalArrival(); }
  // The agent's log path as its units read it at each line, so that they
  // follow the rotation; it lives as long as the agent.
  const LogPathHolder& SharedLogPath() const { return logPath_; }
  // Sets the stop flag and stops and closes the three receivers; once only.
  // False when the agent was already stopped.
  bool StopReceivers();
  // Back to no identity: unregistered, id 0, no own or relayer hosts, and the
  // builder without certificate, proof and web-service hosts.
  void ResetIdentity();

  AgentApplicationCallback callback_;
  void* context_;
  std::string platformTag_;
  std::string agentName_;

 private:
  int StartReceiver(std::unique_ptr<NetDatagramModule>& transport, uint16_t port);
  void LogSendFailure(uint32_t receiverId, const std::string& ip);

  // The web-service keys: what a check's outcome depends on besides the input.
  std::string ServiceKeys() const;
  // Who a signed server command shows itself to be: a command naming this
  // user or a bound peer with that user's traffic key vouches for that user;
  // any other stands for the address it claims.
  VerificationBudget::Requester RequesterOfServerCommand(const std::string& source, const std::string& text);
  // The certificates of the peers that hold a session cipher.
  std::vector<const UserCertificate*> BoundCertificates();

  MsgBuilder builder_;
  VerificationBudget verifications_;
  uint32_t sessionSsrc_ = 0;
  uint32_t sequenceCounter_ = 0;
  uint32_t groupCounter_ = 0;
  std::atomic<bool> stopFlag_{false};
  std::atomic<uint32_t> myNumericId_{0};
  LogPathHolder logPath_;
  IndexableMap cloudUsers_;
  std::atomic<bool> registered_{false};
  bool relayerCheckDue_ = true;
  time_t creationTime_ = 0;
  HostList myHosts_;
  HostList relayerHosts_;
  pthread_mutex_t hostListMutex_;
  int shortLivedSeconds_ = kShortLivedSeconds;
  IncomingMessageList incoming_;  // logs through logPath_, declared before it
  KnownSenders knownSenders_;
  // Declared last so that they stop delivering before the list and the
  // sources go.
  std::unique_ptr<NetDatagramModule> transportC_;
  std::unique_ptr<NetDatagramModule> transportA_;
  std::unique_ptr<NetDatagramModule> transportB_;
  int portA_ = 0;
  int portB_ = 0;
  int portC_ = 0;
};
