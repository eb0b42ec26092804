// Answering a call: an invitation draws BUSY while a session is live; else
// the user (a user of type 1 at once) takes or declines it, and the answer
// goes back to the caller.

#include "agent/MsgBuilder.h"
#include "agent/PeerSessionDocuments.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/UserCertificate.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr uint8_t RORVIKMSG_ACCEPT_SESSION = 133;
constexpr uint8_t RORVIKMSG_REJECT_SESSION = 135;
constexpr uint8_t RORVIKMSG_BUSY_SESSION = 141;
constexpr uint32_t kTakesEveryCallType = 1;
constexpr int kQuestionTimeoutMs = 30000;
constexpr int32_t kReportPauseMs = 5000;
constexpr int kDeclined = 0;
constexpr int kAccepted = 1;

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.c_str()); }
uint32_t LengthWithNul(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

}  // namespace

bool OrvikCommon::HasLiveSession(uint32_t contactId, uint32_t sessionId) {
  return agent_->GetContactSessionCount(contactId) > 0 &&
         MsgBuilder::FindContactSession(agent_->Contacts(), contactId, sessionId) != nullptr;
}

void OrvikCommon::OnIncomingCall(job_unit_context& job) {
  LogToFile("a+", mainLogPath_, " ---------------Next :::: Process OnIncomingCall ----------- ");
  // A late copy of the call we already took is no new call: no BUSY for it.
  if (HasLiveSession(job.Sender_ID, job.session_ssrc)) {
    LogToFile("a+", mainLogPath_, "  OnIncomingCall :: session %u with ID=%u is live already: copy dropped  ",
              job.session_ssrc, job.Sender_ID);
    return;
  }

  std::string status, errorText, sessionIdText;
  UserCertificate caller;
  if (agent_->GetContactSessionCount(job.Sender_ID) > 0 || !IsFreeForCall()) {
    if (!AnswerBusy(job)) return;
    errorText = "  !!!! CANNOT PROCESS INCOMMING DOUBLE CALL. !!!! ";
  } else {
    std::string response;
    const int code = agent_->Builder().ProcessIncomSessionRequest(
        job.data_buffer, static_cast<int32_t>(job.length), agent_->Contacts(), sessionIdText, &caller, response,
        errorText, this, &OrvikCommon::ConfirmIncomingCall);
    if (code == kDeclined) {
      SendOnceToSource(job, RORVIKMSG_REJECT_SESSION, Bytes(response), LengthWithNul(response));
      status = "refused";
    } else if (code == kAccepted) {
      SessionRecord& record = *session_;
      record.CALL_SESSION_ID = LeadingDecimal(sessionIdText);
      record.REMOTE_PEER_REMOTE_IP = job.Str;
      record.REMOTE_PEER_PORT = job.remote_port;
      record.DEST_UIDNAME = caller.UserName;
      record.DEST_FULL_NAME = caller.FullName;
      record.DEST_USER_NUMERIC_ID = LeadingDecimal(caller.UserNumIDText);
      const HostDataSet link("35", record.DEST_USER_NUMERIC_ID, "", job.Str, job.remote_port, "", "", 0);
      std::string change;
      MsgBuilder::SetContactBestUDPLink(agent_->Contacts(), record.DEST_USER_NUMERIC_ID, &link, change);
      SendTwiceToContact(record.DEST_USER_NUMERIC_ID, RORVIKMSG_ACCEPT_SESSION, job.session_ssrc, response);
      status = "accepted";
      UpdateCallState(true);
    }
  }
  if (!errorText.empty()) LogToFile("a+", mainLogPath_, " %s ", errorText.c_str());
  if (!status.empty() && !caller.UserName.empty() && !sessionIdText.empty()) {
    agent_->ReportSessionStatus(status == "accepted", status, LeadingDecimal(sessionIdText), caller.UserName,
                                static_cast<int32_t>(job.Sender_ID), kReportPauseMs);
  }
  // Any host can send an invitation, so only one whose request opened,
  // verified against a certified caller's key and was no copy sets the log
  // upload off; the caller's certificate comes back only from such a one.
  if (!caller.RSAKeyValueText.empty()) SendLogFileReport(1);
}

// A caller whose invitation opens as genuine (a certified caller's request,
// no copy, opened within the agent's budget of costly checks) always gets
// its BUSY: no forger can make one, so no flood of forgeries can use up its
// answer. Any other invitation's source is whatever its sender wrote: BUSY
// goes to it only in envelope form and within the limits, so the client
// sends no flood on to an address of a flooder's choosing. What goes
// unanswered is one log line a burst.
bool OrvikCommon::AnswerBusy(const job_unit_context& job) {
  const int64_t nowMs = Time().SteadyMs();
  const std::string destination = job.Str + ":" + std::to_string(job.remote_port);
  if (agent_->OpensAsGenuineInvitation(job) || busyAnswers_.Allow(destination, nowMs, [&] {
        return HasSecureEnvelopeForm(job.data_buffer, static_cast<int32_t>(job.length));
      })) {
    SendOnceToSource(job, RORVIKMSG_BUSY_SESSION, reinterpret_cast<const uint8_t*>(kBusySessionPayload),
                     sizeof kBusySessionPayload);
    return true;
  }
  if (unansweredInvitations_.Count(nowMs / 1000)) {
    LogToFile("a+", mainLogPath_,
              "  OnIncomingCall :: invitation during a call from addr=%s port=%u NOT ANSWERED (not opened as "
              "genuine, and no envelope or BUSY answers over their limit); further ones are not logged until %lld "
              "s pass without one; %llu in the burst before  ",
              job.Str.c_str(), job.remote_port, static_cast<long long>(DropBurst::kQuietSeconds),
              static_cast<unsigned long long>(unansweredInvitations_.PreviousBurstSize()));
  }
  return false;
}

bool OrvikCommon::ConfirmIncomingCall(const std::string& /*userName*/, const std::string& fullName,
                                      const std::string& /*sessionId*/, void* controller) {
  auto* self = static_cast<OrvikCommon*>(controller);
  if (self->session_->userType == kTakesEveryCallType) return true;
  const std::string question = "Incoming Call from " + fullName + " \r   Accept or reject  ?";
  return self->showMessage(question, kQuestionTimeoutMs, 0, true, nullptr);
}

void OrvikCommon::SendOnceToSource(const job_unit_context& job, uint8_t code, const uint8_t* data, uint32_t length) {
  agent_->SendRepeated(ClientCoreAgent::kSendToPeer, code, job.Str, job.remote_port, job.Sender_ID, job.session_ssrc,
                       session_->datagramSequenceCounters[0], session_->signallingMessageCounter, data, length, 1,
                       true, false);
}

void OrvikCommon::OnCallAdditionalParticipant(job_unit_context& /*job*/) {
  // Only a peer with a live session gets here, and that session takes the one
  // place there is.
  LogToFile("a+", mainLogPath_,
            " RequestAdditionalSessionUserIdentity:: Call Request not sent --- MaxParticipantLimit ? ");
}
