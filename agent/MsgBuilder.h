#pragma once
// The agent's side of the web service. It holds what the client needs to speak
// for itself (its certificate in three forms, its key pair, the login's
// authentication proof), the web-service hosts, and a short log of recent web
// exchanges that a failed request's report shows.
//
// Every web request leaves through SendWebRequest: the document travels in the
// secure envelope, sealed to the host's key, and the answer comes back
// encrypted under the same one-time key and vector.
//
// Threads: the manager thread owns the certificate fields and the host list;
// SendWebRequest may run on worker threads at the same time, and only the
// request log, under its own lock, is shared between them.

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "agent/HostList.h"
#include "agent/LoginContext.h"
#include "agent/SeenRequestIVs.h"
#include "agent/records/RecordCommandInfos.h"
#include "agent/records/UserCertificate.h"
#include "common/base/Indexable.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LogPathHolder.h"
#include "common/crypto/RSAModule.h"

class NetworkContact;
class NetworkSession;
class RequestInfos;

// Asks the user whether to take a call: (caller's user name, full name,
// session id, controller); true takes it. Blocks the manager thread meanwhile.
using IncomingCallConfirmation = bool (*)(const std::string& userName, const std::string& fullName,
                                          const std::string& sessionId, void* controller);

// The agent's intake and application callbacks: (0, message, context).
using AgentMessageCallback = int (*)(int unused, job_unit_context* job, void* context);

class MsgBuilder {
 public:
  // Transports chosen by a host's type.
  static constexpr int32_t kTransportHttp = 0;
  static constexpr int32_t kTransportHttps = 1;
  static constexpr int32_t kTransportUdp = 2;
  // SendWebRequest's result for a transport that is neither HTTP nor HTTPS.
  static constexpr int kUnsupportedTransport = -2000;
  // Larger answers are received but not decrypted.
  static constexpr uint32_t kMaxDecryptedAnswer = 0xFFFFF;
  // A failure report shows the exchanges of this many seconds before it.
  static constexpr int64_t kReportWindowSeconds = 4;
  // Received certificates (with their NUL) longer than this are refused.
  static constexpr int32_t kMaxReceivedCertificate = 10000;

  explicit MsgBuilder(const std::string& logPath);
  ~MsgBuilder();
  MsgBuilder(const MsgBuilder&) = delete;
  MsgBuilder& operator=(const MsgBuilder&) = delete;

  // Keeps the agent's intake callback and its owner, through which the agent
  // posts its internal messages.
  void Init(AgentMessageCallback callback, void* owner, const std::string& logPath, int32_t webTaskValue);
  // Hands a message to the agent's intake, which takes its buffer; without an
  // intake the buffer is freed.
  void PostToAgent(job_unit_context& job) const;
  int32_t WebTaskValue() const { return webTaskValue_; }
  void SetLogPath(const std::string& path);

  // The request log reads time here; tests put in a clock of their own.
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }

  // --- Web-service hosts (the agent holds its host-list lock around these).
  void ClearWebServiceHosts() { ClearHostList(webServiceHosts_); }
  void AddWebServiceHost(const std::string& hostType, uint32_t numericId, const std::string& mac,
                         const std::string& ip, uint16_t port, const std::string& publicKey,
                         const std::string& fogKey, const std::string& resourcePath);
  const HostList& WebServiceHosts() const { return webServiceHosts_; }

  // --- Web transport.
  // Wraps `request` for `serverPublicKey`, posts it to host + resource path
  // and decrypts the answer into `answer`. 0 on success, -1 on failure (the
  // reason in `errorText`), kUnsupportedTransport for a transport other than
  // HTTP or HTTPS. `request` comes back holding the envelope that was sent.
  // `port` does not enter the URL: a port of its own is part of `host`.
  int SendWebRequest(const std::string& origin, const std::string& serverPublicKey, const std::string& host,
                     const std::string& resourcePath, uint16_t port, std::string& request, std::string& answer,
                     std::string& errorText, int32_t transport);
  // True when the answer's root has a child Status "SUCCESS"; the named
  // children's texts go to the values (empty when absent). When the answer
  // does not parse, the status is the whole answer.
  static bool GetResponseField(const std::string& answer, const std::string& name, std::string& value,
                               std::string& status);
  static bool GetResponseFields(const std::string& answer, const std::string& firstName, std::string& firstValue,
                                const std::string& secondName, std::string& secondValue, std::string& status);
  // Logs the context with the exchanges of the last four seconds, and empties
  // the request log.
  void ReportWebServerError(const std::string& context);
  // The entries the request log holds; only those a report could still show
  // are kept.
  size_t RequestLogSize();
  // The transport of a host type; `name` (when given) is set for the three
  // named ranges only.
  static int32_t GetTransportOfHostType(const std::string& hostType, std::string* name);

  // --- Certificates.
  // A new key pair for the next registration.
  bool GenerateKeyPair();
  // Registers the current key pair with one host. On success the certificate
  // becomes the own, and the numeric id and user type are given out; on
  // failure `answer` holds the error or the answer text (traffic key removed).
  bool RegisterCertificate(const LoginContext& login, const std::string& hostIp, const std::string& resourcePath,
                           uint16_t port, int32_t transport, const std::string& hostPublicKey,
                           const std::string& userName, const std::string& authenticationProof,
                           std::string& numericId, std::string& userType, std::string& answer);
  static void BuildCertificateRegistration(const LoginContext& login, const std::string& userName,
                                           const std::string& authenticationProof, const std::string& publicKeyText,
                                           const std::string& proofOfPossession, std::string& document);
  // Reads a certificate document into `record` and checks it against
  // `signerKey`. For the own registration the signed name and key are those
  // that were sent, and the document must carry them. A refused certificate
  // leaves `record` emptied (or, when its Status is not "SUCCESS", unchanged).
  static bool ParseCertificate(const std::string& document, const std::string& signerKey, UserCertificate& record,
                               const std::string& sentUserName, const std::string& sentPublicKey,
                               bool ownRegistration);
  // The own certificate document and its length with the NUL sent after it.
  void GetMyCertificateText(std::string& text, uint32_t& length) const;
  // A received CERT_REQST: the payload is a certificate document and a NUL
  // (its last byte is overwritten with NUL). When it verifies, the reply is
  // the own certificate document; otherwise the reply text says why.
  bool VerifyIncomingCertificate(uint8_t* payload, int32_t length, UserCertificate* record, std::string& replyText,
                                 uint32_t& replyLength) const;
  // A received CERT_ANSWER; a verified certificate is filed with its contact
  // when `store` is set.
  bool VerifyPeerCertificate(IndexableMap& contacts, uint8_t* payload, int32_t length, UserCertificate* record,
                             bool store) const;
  static void StoreContactCertificate(IndexableMap& contacts, const UserCertificate* record);
  // Makes a certificate document the own one when `signerKey` signed it for
  // `userName` and `publicKeyText` (the own key pair's public half).
  bool AdoptOwnCertificate(const std::string& document, const std::string& signerKey, const std::string& userName,
                           const std::string& publicKeyText);

  // --- Session secrets of the peer handshake.
  // Seals the session secret for the peer: a fresh one with `generate`, else
  // the one in `exchange`. Key and IV texts of `exchange` are set from it.
  bool CreateChannelRequestReply(const std::string& suite, const UserCertificate* certificate,
                                 RequestInfos* exchange, std::string& sealed, std::string& errorText,
                                 bool generate) const;
  // Opens a sealed secret from the peer into the key and IV texts of
  // `exchange`.
  bool ProcessChannelRequestReply(const UserCertificate& certificate, const uint8_t* payload, uint32_t length,
                                  RequestInfos& exchange, std::string& errorText) const;
  // Whether a received seal has the length of one that a peer's key (of the
  // size every peer speaks) makes for the own key: checked before the costly
  // opening.
  bool HasSealedSecretForm(uint32_t length) const;

  // The descriptor of a further call participant, printed unencrypted.
  static void CreateNewSessParticipantRequest(const std::string& userName, const std::string& displayName,
                                              uint32_t numericId, uint32_t sessionId, const std::string& ip,
                                              uint16_t port, std::string& document);

  // --- Signed server commands.
  // Reads a command, checks its signature with `publicKey` and maps its
  // request name to its command code; `record` changes only on success.
  static bool ParseServerCommand(const std::string& text, const std::string& publicKey, RecordCommandInfos& record);
  // Reads the Data document of a record start into the record; true when it
  // names a site.
  static bool ParseServerCommandData(RecordCommandInfos& record);

  // --- Host lists, host registration, numeric ids and reports.
  // The Base64 host list document of the entries.
  static void BuildHostListXml(const HostList& hosts, std::string& out);
  // Appends the hosts of a Base64 host list document; false when it does not
  // decode or parse. Hosts without a valid port are skipped with a log line.
  bool ParseHostList(const std::string& base64, HostList& out) const;

  // --- Contacts' best UDP endpoints.
  // Makes `host` the contact's endpoint unless its port is 0; a change of
  // address or port is described in `logText` (traffic key left out).
  static void SetContactBestUDPLink(IndexableMap& contacts, uint32_t numericId, const HostDataSet* host,
                                    std::string& logText);
  // Copies the contact's endpoint out; the contact when that endpoint is usable.
  static NetworkContact* GetContactBestLink(IndexableMap& contacts, uint32_t numericId, HostDataSet* out);

  // --- Peer sessions: a call's key exchange and the sessions it opens
  // (MsgBuilderSessionRequest.cpp, MsgBuilderSessionResponse.cpp,
  // MsgBuilderSessions.cpp). Failures append fixed texts to `errorText`; the
  // caller logs them. Nothing here sends.

  // Caller: a signed request with a fresh secret and IV for the contact,
  // wrapped for its key into `document`; the record stays pending under the
  // contact. `contactId` in: the contact; out: its numeric id.
  bool CreatePeerSessionRequest(const std::string& suite, IndexableMap& contacts, uint32_t& contactId,
                                uint32_t sessionId, const std::string& frontEndText, std::string& document,
                                std::string& errorText);
  // The request form, unwrapped: a fresh secret sealed for `other`, a fresh
  // IV, and the signed document; `record` keeps the secret's Base64 as its
  // key. The test peer builds its own requests with it, for a contact it
  // keeps no table of.
  bool CreateSessionRequest(RequestInfos& record, const UserCertificate& other, const std::string& frontEndText,
                            std::string& document) const;
  // Callee: opens a received request's envelope, checks the request inside
  // (RetrieveSessionRequestInfos) and that it is no copy of one opened
  // before; `record` then holds it. False, with the failure in `errorText`,
  // when any of that fails.
  bool OpenSessionRequest(const uint8_t* payload, int32_t length, RequestInfos& record, std::string& errorText);
  // Callee: opens and checks a received request, asks `confirm`, and builds
  // the wrapped response. 1 accepted with the session in place; 0 declined;
  // -4 accepted but no contact afterwards; -7 key not installable; -1 failure
  // (no response to send).
  int ProcessIncomSessionRequest(const uint8_t* payload, int32_t length, IndexableMap& contacts,
                                 std::string& sessionIdText, UserCertificate* caller, std::string& response,
                                 std::string& errorText, void* controller, IncomingCallConfirmation confirm);
  // Callee: checks the request's caller certificate, signature and sealed
  // secret; `Key` then holds the Base64 secret.
  bool RetrieveSessionRequestInfos(const std::string& document, RequestInfos& record, std::string& errorText);
  // Files the caller as a contact when `confirm` takes the call.
  static NetworkContact* ConfirmCallerContact(const UserCertificate& caller, IndexableMap& contacts, int& code,
                                              const RequestInfos* record, void* controller,
                                              IncomingCallConfirmation confirm,
                                              const std::string& logPath = std::string());
  // The signed response document for `status`; false when an accepting
  // response has no 16-byte key to echo.
  bool CreateSessionReply(const std::string& status, const RequestInfos& record, std::string& document);
  // Caller: checks a received response against the pending request. 1 session
  // in place; -5 a signed refusal; -1 anything else; -7 key not installable.
  int ProcessIncomSessionResponse(const uint8_t* payload, int32_t length, IndexableMap& contacts,
                                  uint32_t& contactId, std::string& peerUserName, std::string& peerFullName,
                                  std::string& sessionIdText);
  // The pending request that a response document answers, or null.
  static RequestInfos* ParsePeerSessionResponse(const std::string& document, IndexableMap& contacts,
                                                RequestInfos& received, std::string& contactText);
  static bool VerifyRefusedSessionResponse(const RequestInfos& received, const RequestInfos& pending);

  static void BuildPeerSessionRequest(const std::string& userNumId, const std::string& certificateProof,
                                      const std::string& sessionId, const std::string& suite, const std::string& iv,
                                      const std::string& key, const std::string& extraInfos,
                                      const std::string& signature, std::string& document);
  // Signs with the own key; `key` is left out unless `status` accepts.
  void BuildPeerSessionResponse(const std::string& status, const std::string& sessionId, std::string key,
                                const std::string& userNumId, const std::string& secret,
                                std::string& document) const;
  static void BuildExtraInfos(const std::string& name, const std::string& timeLeft,
                              const std::string& frontAppData, std::string& document);
  // `timeLeft` is 0 when empty or not a number.
  static bool ParseExtraInfos(const std::string& document, std::string& name, uint32_t& timeLeft,
                              std::string& frontAppData);

  // 1 when the contact holds the session or it was filed; -1 unknown contact
  // or no memory; -7 the key could not be installed.
  int CreateContactSession(uint32_t contactId, RequestInfos& record, IndexableMap& contacts) const;
  // The session described for a recorder (its key in Base64, unsealed); the
  // text is also kept as the contact's session-infos text.
  static void WriteContactSessionInfos(NetworkContact& contact, const std::string& sessionId,
                                       const std::string& suite, const std::string& iv, const std::string& key,
                                       const std::string& frontEndText, const std::string& timeLeft,
                                       std::string& text);
  static void UpdateContactSessionInfos(NetworkContact& contact, const NetworkSession& session, uint32_t timeLeft,
                                        const std::string& frontEndText, std::string& text);
  // Counter mode under a ready session; false (output untouched) without one
  // or for message number 0, which NextMessageNumber gives when numbers ran out.
  static bool CryptWithSession(NetworkSession* session, uint32_t messageNumber, const uint8_t* input,
                               size_t length, uint8_t* output);
  static bool CryptWithContactSession(NetworkContact* contact, uint32_t sessionId, uint32_t messageNumber,
                                      const uint8_t* input, size_t length, uint8_t* output);
  static bool TouchContactSessionRequest(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId);
  // Live sessions after the expired ones are deleted; 0 for an unknown contact.
  static size_t CountContactSessions(IndexableMap& contacts, uint32_t contactId);
  static NetworkSession* FindContactSession(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId);
  static NetworkSession* TouchContactSession(IndexableMap& contacts, uint32_t contactId, uint32_t sessionId);
  // The first session with that id, contacts in ascending id order.
  static NetworkSession* FindSessionInContacts(IndexableMap& contacts, uint32_t sessionId);
  // `code` 1 found, -3 not found.
  static NetworkContact* FindContact(IndexableMap& contacts, uint32_t contactId, int& code);
  // The verified requests of this login, by IV.
  size_t SeenRequestCount() const { return seenRequestIVs_.Size(); }

  // --- The own identity.
  const std::string& MyCertificateText() const { return myCertificateText_; }
  const std::string& MyCertificateDocument() const { return myCertificateDocument_; }
  const UserCertificate& MyCertificate() const { return myCert_; }
  const RSAModule& OwnKeys() const { return rsa_; }
  const std::string& AuthenticationProof() const { return authenticationProof_; }
  void SetAuthenticationProof(const std::string& proof) { authenticationProof_ = proof; }
  // Forgets the login: certificate forms, proof and web-service hosts.
  void ClearLoginIdentity();

 private:
  bool RegisterGenericCertificate(const LoginContext& login, const std::string& hostIp,
                                  const std::string& resourcePath, uint16_t port, int32_t transport,
                                  const std::string& hostPublicKey, const std::string& userName,
                                  const std::string& authenticationProof, const std::string& publicKeyText,
                                  const std::string& proofOfPossession, std::string& numericId,
                                  std::string& userType, std::string& answer);
  bool DecryptAnswer(const std::string& keyText, const std::string& ivText, const uint8_t* body, uint64_t size,
                     std::string& answer, std::string& errorText);
  void AddToRequestLog(const std::string& text, const char* lockLabel);

  std::string myCertificateText_;
  std::string myCertificateDocument_;
  UserCertificate myCert_;
  RSAModule rsa_;
  std::string authenticationProof_;
  HostList webServiceHosts_;
  std::list<job_unit_context> requestLog_;
  LogPathHolder logPath_;
  AgentMessageCallback callback_ = nullptr;
  void* owner_ = nullptr;
  pthread_mutex_t mutex_;
  int32_t webTaskValue_ = 0;
  std::function<int64_t()> now_;
  SeenRequestIVs seenRequestIVs_;
};

// Checks a received certificate (Base64 of its document) against the key of
// every web-service host in turn.
bool UNPackAndVerifyCertificate(const MsgBuilder& builder, const std::string& certificateText,
                                UserCertificate& record);

// A signed server command checked with the key of each host in turn.
bool VerifyServerCommandByHostKeys(const HostList& hosts, const std::string& text, RecordCommandInfos& record);

// Reads a participant descriptor; true when it parses, whatever it holds.
bool RetrieveNewSessParticipantRequest(const std::string& document, std::string& userName, std::string& displayName,
                                       std::string& numericIdText, std::string& sessionIdText, std::string& ip,
                                       std::string& portText);
