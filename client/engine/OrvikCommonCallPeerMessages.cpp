// What a call's peer sends once a session request of ours went out or a
// session runs: its answer (accept, refusal, busy), its close and its texts,
// and the decryption of what it sends under the session.

#include <chrono>
#include <string>

#include "agent/MsgBuilder.h"
#include "agent/records/NetworkSession.h"
#include "client/engine/JobText.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr uint8_t RORVIKMSG_CLOSE_SESSION = 139;
constexpr uint8_t kSignallingDatatype = 2;
constexpr int32_t kReportPauseMs = 5000;
constexpr int kSignedRefusal = -5;
constexpr std::chrono::milliseconds kClosePause{60};
// The kinds of the texts shown from a thread of their own.
constexpr int kErrorNotice = 0;
constexpr int kBusyNotice = 1;
constexpr int kPeerNotice = 2;

}  // namespace

// The agent's receive gate opened the payload under the sender's session of
// the own call once it checked it; nothing else here is decrypted.
bool OrvikCommon::GetSessionMessageFromContact(job_unit_context& job) {
  if (job.opened != OpenedPayload::kCallSession) return false;
  const NetworkContact* contact = agent_->FindContact(job.Sender_ID);
  if (contact == nullptr) return false;
  job.auxiliary_value = static_cast<int32_t>(LeadingDecimal(contact->certificate.UserFeaturesCode));
  return true;
}

bool OrvikCommon::DecryptSessionText(job_unit_context& job) {
  if (!GetSessionMessageFromContact(job)) return false;
  if (job.data_buffer != nullptr && job.length > 0) job.data_buffer[job.length - 1] = 0;
  return true;
}

bool OrvikCommon::isValidUserMessage(const job_unit_context& job) {
  if (MsgBuilder::TouchContactSessionRequest(agent_->Contacts(), job.Sender_ID, job.session_ssrc)) return true;
  LogToFile("a+", mainLogPath_, "  isValidUserMessage::----INVALID REQUEST.-----ID=%u  -- session_ssrc =%u  ",
            job.Sender_ID, job.session_ssrc);
  return false;
}

void OrvikCommon::OnAcceptSession(job_unit_context& job) {
  LogToFile("a+", mainLogPath_, "  ----JUST IN:  RORVIKMSG_ACCEPT_SESSION----  ");
  if (!session_->loggedIn || !isValidUserMessage(job)) {
    LogToFile("a+", mainLogPath_,
              "  ----(loggedIn && isValidUserMessage) BAD INCOMMING  MESSAGE_CODE_ACCEPT_SESSION----- ");
    return;
  }
  // One session at a time holds on the caller's side too.
  if (!IsFreeForCall() && agent_->GetContactSessionCount(job.Sender_ID) <= 0) {
    LogToFile("a+", mainLogPath_,
              "  ----RORVIKMSG_ACCEPT_SESSION NOT TAKEN: another session is live-----ID=%u  -- session_ssrc =%u  ",
              job.Sender_ID, job.session_ssrc);
    return;
  }
  uint32_t peerId = 0;
  std::string peerUserName, peerFullName, sessionIdText;
  const int result = agent_->Builder().ProcessIncomSessionResponse(job.data_buffer, static_cast<int32_t>(job.length),
                                                                   agent_->Contacts(), peerId, peerUserName,
                                                                   peerFullName, sessionIdText);
  if (result <= 0) {
    LogToFile("a+", mainLogPath_, "  ----BAD INCOMMING. RORVIKMSG_ACCEPT_SESSION-----ret_code=%d  ", result);
    return;
  }
  UpdateCallState(true);
  agent_->ReportSessionStatus(false, "caller_received_accepted", LeadingDecimal(sessionIdText), peerUserName,
                              static_cast<int32_t>(peerId), kReportPauseMs);
}

void OrvikCommon::OnRejectSession(job_unit_context& job) {
  LogToFile("a+", mainLogPath_, "  ----INCOMMING.  _REJECT_SESSION----  ");
  if (!session_->loggedIn || !isValidUserMessage(job)) return;
  ringing_ = false;
  uint32_t peerId = 0;
  std::string peerUserName, peerFullName, sessionIdText;
  const int result = agent_->Builder().ProcessIncomSessionResponse(job.data_buffer, static_cast<int32_t>(job.length),
                                                                   agent_->Contacts(), peerId, peerUserName,
                                                                   peerFullName, sessionIdText);
  if (result == kSignedRefusal) {
    StartUIMessageTask(this, kErrorNotice, "The called party cannot be reached at this time ");
  } else {
    LogToFile("a+", mainLogPath_, "  ----BAD INCOMMING.  RORVIKMSG_REJECT_SESSION-----ret_code=%d  ", result);
  }
}

void OrvikCommon::OnBusySession(job_unit_context& job) {
  // Anyone can send BUSY: it counts only as the answer to a request of ours
  // that no session answered yet.
  if (!isValidUserMessage(job)) return;
  if (HasLiveSession(job.Sender_ID, job.session_ssrc)) {
    LogToFile("a+", mainLogPath_, "  ----RORVIKMSG_BUSY_SESSION ignored: session %u with ID=%u is live-----  ",
              job.session_ssrc, job.Sender_ID);
    return;
  }
  ringing_ = false;
  StartUIMessageTask(this, kBusyNotice, "The called party cannot be reached at the moment, please call later. ");
}

void OrvikCommon::OnCloseSessionMessage(job_unit_context& job) {
  if (callEndCause_.PartnerGaveUp(job.session_ssrc)) {
    EndCallGivenUpByPartner(job);
    return;
  }
  callEndCause_.NotePartnerClose(job.session_ssrc);
  // The video path drops the peer's player when it meets this entry.
  job_unit_context close;
  close.message_code = RORVIKMSG_CLOSE_SESSION;
  close.datatype = kSignallingDatatype;
  close.session_ssrc = job.session_ssrc;
  close.Seqnumber = job.Seqnumber;
  close.Sender_ID = job.Sender_ID;
  close.abort = true;
  directMediaQueue_.Push(close);

  if (job.length == 0) return;
  const std::string tag = PayloadText(job);
  LogToFile("a+", mainLogPath_, "RORVIKMSG_CLOSE_SESSION : terminationTag = %s  (vs ) suspended_messg = %s",
            tag.c_str(), session_->suspendedTag.c_str());
  if (tag != session_->suspendedTag) return;
  onHoldMessage_ = true;
  StartUIMessageTask(this, kPeerNotice,
                     "The session has been temporary put on hold - will resume as soon as user is back");
}

void OrvikCommon::OnPeerTextMessage(job_unit_context& job) {
  onHoldMessage_ = true;
  const std::string text = PayloadText(job);
  callEndCause_.NotePartnerText(job.session_ssrc, text);
  StartUIMessageTask(this, kPeerNotice, text);
}

// The partner's session is gone: a CLOSE back could not open there. Without
// the contact the next manager pass turns the call off, which closes the
// partner's window quietly and reports the loss.
void OrvikCommon::EndCallGivenUpByPartner(const job_unit_context& close) {
  LogToFile("a+", mainLogPath_, "RORVIKMSG_CLOSE_SESSION : session %u given up by %u for silence; the call ends ",
            close.session_ssrc, close.Sender_ID);
  std::string name;
  agent_->RemoveContact(close.Sender_ID, name);
}

void OrvikCommon::SendCloseSession(bool suspended) {
  const std::string& tag = suspended ? session_->suspendedTag : session_->finishedTag;
  agent_->SendToAllContactSessions(RORVIKMSG_CLOSE_SESSION, kSignallingDatatype, session_->datagramSequenceCounters[0],
                                   session_->signallingMessageCounter, reinterpret_cast<const uint8_t*>(tag.c_str()),
                                   static_cast<uint32_t>(tag.size() + 1), 0);
  // Without contacts the next manager pass turns the call off.
  agent_->ClearContactTable();
  Time().Pause(kClosePause);
}
