#pragma once
// For the call tests: a controller that records what it shows and asks,
// contacts and sessions filed by hand, messages of a peer, a plain socket
// that plays a peer on loopback, and a certified party with its agent on
// system-chosen loopback ports.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/ContactTable.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "common/net/DatagramHeader.h"
#include "testsupport/TestSupport.h"
#include "testsupport/agent/CertifiedTestIdentity.h"
#include "testsupport/agent/SessionTestKeys.h"
#include "testsupport/client/engine/TestController.h"
#include "testsupport/common/base/TextPayload.h"

// A controller whose prompts and boxes are recorded and answered by the test
// at once.
class CallRecorder : public OrvikCommon {
 public:
  struct Shown {
    std::string text;
    int timeoutMs;
    bool question;
  };

  std::vector<Shown> ShownMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  // The questions among them. The status reports of these calls fail (there
  // is no web service), and a failed critical one shows its server error too.
  std::vector<Shown> Questions() {
    std::vector<Shown> questions;
    for (const Shown& shown : ShownMessages())
      if (shown.question) questions.push_back(shown);
    return questions;
  }
  // The answer to the next questions: true Yes, false No or no answer.
  void AnswerQuestions(bool yes) { answer_ = yes; }
  int Rings() const { return rings_; }

  using OrvikCommon::GetSessionMessageFromContact;
  using OrvikCommon::OnCloseSessionMessage;
  using OrvikCommon::OnPeerTextMessage;
  using OrvikCommon::SendCloseSession;
  using OrvikCommon::UpdateCallState;

  bool showMessage(const std::string& text, int timeoutMs, uint8_t /*flag*/, bool question,
                   const job_unit_context* /*job*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back({text, timeoutMs, question});
    return question ? answer_.load() : true;
  }
  bool PlayRingSound(const std::string& /*path*/) override {
    ++rings_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Shown> shown_;
  std::atomic<bool> answer_{true};
  std::atomic<int> rings_{0};
};

// Files a contact with its best link at the given loopback port.
inline NetworkContact& AddTestContact(ClientCoreAgent& agent, uint32_t id, const std::string& name,
                                      uint16_t port = 0) {
  UserContactInfos user;
  user.UserNumericID = id;
  user.UserName = name;
  AddOrUpdateContact(&user, agent.Contacts(), false);
  auto& contact = *static_cast<NetworkContact*>(agent.Contacts().at(id));
  contact.endpoint = HostDataSet("35", id, "", "127.0.0.1", port, "", "", 0);
  return contact;
}

// A live session with the contact under the key of `seed`, as this side
// `ownId` holds it.
inline NetworkSession& AddTestSession(NetworkContact& contact, uint32_t ownId, uint32_t sessionId, uint8_t seed) {
  auto* session = new NetworkSession(sessionId);
  EXPECT_TRUE(session->Init(SeededExchange(sessionId, seed), ownId, contact.contactInfos.UserNumericID));
  session->Touch();
  EXPECT_TRUE(AddIndexable(contact.sessions, sessionId, session));
  return *session;
}

// A message of the peer `peerId` under the session `sessionId` as the
// agent's receive gate hands it on: checked and opened, the text and its NUL
// in the clear, with the peer's message number `number`.
inline job_unit_context PeerMessage(uint8_t code, const std::string& text, uint32_t peerId, uint32_t ownId,
                                    uint32_t sessionId, uint32_t number) {
  job_unit_context job;
  job.message_code = code;
  job.datatype = 2;
  job.Sender_ID = peerId;
  job.Receiver_ID = ownId;
  job.session_ssrc = sessionId;
  job.group_timestamp = number;
  GiveTextPayload(job, text);
  job.opened = OpenedPayload::kCallSession;
  return job;
}

// A UDP socket on a loopback port of the system's choice that sends and
// reads whole datagrams, as a peer would.
class PlainSocket {
 public:
  PlainSocket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~PlainSocket() { close(fd_); }
  PlainSocket(const PlainSocket&) = delete;
  PlainSocket& operator=(const PlainSocket&) = delete;

  uint16_t Port() const { return port_; }
  void Send(uint16_t port, const std::vector<uint8_t>& datagram) {
    sockaddr_in address = Loopback(port);
    EXPECT_EQ(sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address),
              static_cast<ssize_t>(datagram.size()));
  }
  // The next whole datagram within `waitMs` (0: only what is there already);
  // empty when none came.
  std::vector<uint8_t> Receive(int waitMs) {
    timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::vector<uint8_t> buffer(kMaxDatagramPayload + kDatagramHeaderSize);
    const ssize_t size = recv(fd_, buffer.data(), buffer.size(), waitMs == 0 ? MSG_DONTWAIT : 0);
    buffer.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return buffer;
  }
  // The next datagram's header and payload within 2 s (`wait` false: only
  // what is there already).
  bool Receive(DatagramHeader& header, std::vector<uint8_t>& payload, bool wait = true) {
    const std::vector<uint8_t> datagram = Receive(wait ? 2000 : 0);
    if (datagram.empty() || !ParseDatagramHeader(datagram.data(), datagram.size(), header)) return false;
    payload.assign(datagram.begin() + kDatagramHeaderSize, datagram.begin() + kDatagramHeaderSize + header.length);
    return true;
  }

 private:
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }

  int fd_;
  uint16_t port_ = 0;
};

inline DatagramHeader HeaderOf(const std::vector<uint8_t>& datagram) {
  DatagramHeader header;
  EXPECT_TRUE(ParseDatagramHeader(datagram.data(), datagram.size(), header));
  return header;
}

// One logged-in user of a call: a prepared controller whose agent holds a
// certificate that the test service key signed and receives on a loopback
// port of the system's choice. Its worker tasks are recorded, not run.
class CallParty {
 public:
  CallParty(const RSAModule& service, const std::string& serviceText, uint32_t id, const std::string& name,
            const std::string& fullName, uint32_t userType)
      : id_(id) {
    ClientCoreAgent& agent = *controller.Agent();
    agent.SetPause([](std::chrono::milliseconds) {});
    agent.SetWorkerTaskObserver([this](const WorkerTaskContext& task) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::to_string(task.type) + " " + task.text1 + " " + task.report);
    });
    agent.Initialize(name, 0);
    agent.StartUDPRemoteReceiver(0);
    agent.SetMyID(id);
    certificate = CertifyForTest(agent.Builder(), service, serviceText, id, name, fullName,
                                 std::to_string(userType));
    SessionRecord& record = *controller.Session();
    record.loggedIn = 1;
    record.userType = userType;
    record.LOCAL_UIDNAME = name;
    record.LOCAL_USER_NUMERIC_ID = id;
  }
  ~CallParty() {
    controller.Agent()->StopNetworkAgentRoutine();
    // Message threads end right after they showed their text, the ring
    // thread right after its ringing flag was cleared.
    controller.SetRinging(false);
    if (!controller.ShownMessages().empty() || controller.Rings() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  CallParty(const CallParty&) = delete;
  CallParty& operator=(const CallParty&) = delete;

  uint32_t Id() const { return id_; }
  ClientCoreAgent& Agent() { return *controller.Agent(); }
  uint16_t Port() { return static_cast<uint16_t>(Agent().ReceiverPortA()); }
  // Files `other` as a contact reached at `port`, as the handshake leaves it.
  void Know(const CallParty& other, uint16_t port) {
    KnowForTest(Agent().Contacts(), other.certificate);
    auto& contact = *static_cast<NetworkContact*>(Agent().Contacts().at(other.id_));
    contact.endpoint = HostDataSet("35", other.id_, "", "127.0.0.1", port, "", "", 0);
  }
  // A message as the agent hands it to the controller.
  void Post(job_unit_context job) { OrvikCommon::OnAgentMessage(0, &job, &controller); }
  void Pass() {
    Agent().RunAgentStep();
    controller.ClientManagerStep();
  }
  std::vector<std::string> Tasks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_;
  }
  // The recorded tasks of `type` whose text holds `part`.
  size_t CountTasks(int type, const std::string& part) {
    size_t count = 0;
    for (const std::string& task : Tasks())
      count += task.rfind(std::to_string(type) + " ", 0) == 0 && task.find(part) != std::string::npos;
    return count;
  }
  bool Logged(const std::string& text) const { return controller.Log().find(text) != std::string::npos; }
  size_t CountLogged(const std::string& text) const { return CountOccurrences(controller.Log(), text); }

  Prepared<CallRecorder> controller;
  UserCertificate certificate;

 private:
  uint32_t id_;
  std::mutex mutex_;
  std::vector<std::string> tasks_;
};

// Runs the parties' passes until `done` holds or `limit` passed.
inline bool PumpUntil(std::initializer_list<CallParty*> parties, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (CallParty* party : parties) party->Pass();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
