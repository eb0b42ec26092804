#pragma once
// A test peer on our own agent. It logs in to a web service as a given user
// (the service's certificate says whether that user is an administrator,
// type 3, a plain user, type 2, or a recorder, type 34), runs the peer
// handshake with one endpoint (a running client too) and sends that peer
// messages encrypted under their session, as an administrator's client or a
// recorder would. Everything it receives from the network is reported,
// decrypted where the sender's session opens it; it acts on nothing but the
// handshake and the bindings' upkeep, so what a test sees is the other
// side's doing.
//
// Threads: one thread drives it (LogIn, Connect, Send, Step); the receivers
// only append to the agent's incoming list.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "agent/ClientCoreAgent.h"
#include "testsupport/adminpeer/LegacyMedia.h"

// One datagram that reached the peer.
struct ReceivedMessage {
  uint8_t code = 0;
  uint32_t senderId = 0;
  uint32_t session = 0;
  std::string address;
  uint16_t port = 0;
  uint32_t length = 0;
  // The handshake's own messages are read by the agent and reported without
  // text; a message sent in the clear (forwarded commands and their
  // acknowledgements) has `text`; any other has it only when decrypted.
  bool handshake = false;
  bool decrypted = false;
  std::string text;  // up to the first NUL
};

class AdminPeer : public ClientCoreAgent {
 public:
  using Observer = std::function<void(const ReceivedMessage&)>;
  // The tone of the media it sends in a call.
  static constexpr double kLegacyToneHz = 700;

  AdminPeer(const std::string& logPath, Observer observer);
  ~AdminPeer() override;

  // Starts the receivers on ports the system picks and registers a
  // certificate for `userName` with the service at `serviceHost`
  // ("address:port") under `basePath`, whose public-key text is
  // `serviceKeyText`. False with `error` when no certificate came.
  bool LogIn(const std::string& serviceHost, const std::string& basePath, const std::string& serviceKeyText,
             const std::string& userName, std::string& error);
  const UserCertificate& Certificate() { return Builder().MyCertificate(); }
  // Sends CERT_REQST to the endpoint; the handshake then runs in Step.
  bool Connect(const std::string& ip, uint16_t port);
  // The peer whose BINDING_ANSWER came last, or null before one came.
  CloudUser* BoundPeer() { return boundPeerId_ == 0 ? nullptr : FindCloudUser(boundPeerId_); }
  // The text with its NUL to the bound peer, encrypted under its session,
  // with `session` as the header's session SSRC (0: the agent's own). False
  // when no peer is bound or nothing went out.
  bool Send(uint8_t code, const std::string& text, uint32_t session);
  // A call's session request (131) for `session` to the bound peer, as a
  // caller sends it; the request is kept. False when no peer is bound or
  // nothing went out.
  bool Invite(uint32_t session);
  // The kept request once more, with the last "=" of its IV moved to the
  // front of its key: the signed text is the same, so the signature holds,
  // and only the caller, who holds the unwrapped request, can make it.
  bool InviteAgainWithMovedPadding();
  // A call with the bound peer, as a caller places one: the peer filed as a
  // contact at its endpoint, and a session request for `session` filed and
  // sent. Its answer (133) puts the session in place (CallSession). False
  // when no peer is bound or nothing went out.
  bool Call(uint32_t session);
  // The session of the call that the bound peer accepted; 0 before.
  uint32_t CallSession() const { return callSession_; }
  // The next message of `datatype` of an older sender (LegacyMedia) to the
  // peer under the call's session. False before the call is on or when
  // nothing went out.
  bool SendLegacyMedia(uint8_t datatype);
  // The caller's hang-up: CLOSE with the finished tag under the call's
  // session.
  bool HangUp();
  // One pass: reports and takes in what arrived, keeps the bindings alive.
  void Step();

 private:
  // The peer's application: it has no controller, so whatever the agent
  // leaves to one is dropped.
  static int DropApplicationMessage(int unused, job_unit_context* job, void* context);
  void Take(job_unit_context& job);
  ReceivedMessage Read(job_unit_context& job);

  bool SendRequest(CloudUser& peer);
  bool SendInCall(uint8_t code, uint8_t datatype, const std::vector<uint8_t>& payload, uint32_t proposedNumber);
  void TakeCallAnswer(const job_unit_context& job);

  Observer observer_;
  uint32_t boundPeerId_ = 0;
  std::string request_;
  uint32_t requestSession_ = 0;
  uint32_t callSession_ = 0;
  LegacyMedia media_{kLegacyToneHz};
  // The datagrams' sequence counter, and the media clock that a sender's
  // legacy packets take their order from.
  uint32_t sequenceCounter_ = 10;
  uint32_t mediaSequence_ = 10;
};
