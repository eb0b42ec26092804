#pragma once
// For the call tests: a controller that records what it shows and asks,
// contacts and sessions filed by hand, and a peer's reading of what the
// controller sends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "agent/ContactTable.h"
#include "agent/SessionTestKeys.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/NetworkSession.h"
#include "client/engine/TestController.h"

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
  // The answer to the next questions: true Yes, false No or no answer.
  void AnswerQuestions(bool yes) { answer_ = yes; }
  int Rings() const { return rings_; }

  using OrvikCommon::GetSessionMessageFromContact;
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

// A message that the peer `peerId` sends under the session of key `seed`:
// the text and its NUL encrypted under the peer's message number `number`.
inline job_unit_context PeerMessage(uint8_t code, const std::string& text, uint32_t peerId, uint32_t ownId,
                                    uint32_t sessionId, uint8_t seed, uint32_t number) {
  NetworkSession peerSide(sessionId);
  EXPECT_TRUE(peerSide.Init(SeededExchange(sessionId, seed), peerId, ownId));
  job_unit_context job;
  job.message_code = code;
  job.datatype = 2;
  job.Sender_ID = peerId;
  job.Receiver_ID = ownId;
  job.session_ssrc = sessionId;
  job.group_timestamp = number;
  job.length = static_cast<uint32_t>(text.size() + 1);
  job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
  EXPECT_TRUE(peerSide.Crypt(reinterpret_cast<const uint8_t*>(text.c_str()), number, job.length, job.data_buffer));
  return job;
}
