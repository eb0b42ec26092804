// Placing a call: the page's CALL_BUTTON files the callee and starts the path
// to it; once the path works (IDENTITY_CONFIRM) the session request goes out
// and the ring starts.

#include <chrono>
#include <iterator>
#include <vector>

#include "agent/ContactTable.h"
#include "agent/records/NetworkSession.h"
#include "client/bridge/LogRedaction.h"
#include "client/engine/JobText.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr uint8_t CALL_BUTTON = 104;
constexpr uint8_t INCOMMING__INVITE = 131;
constexpr uint8_t kSignallingDatatype = 2;
constexpr std::chrono::milliseconds kCopyPause{60};

// The CALL_BUTTON text's fields that name the callee.
enum CallButtonField : size_t {
  kCalleePort = 0,
  kCalleeAddress = 1,
  kCallSessionId = 2,
  kCalleeFullName = 4,
  kCalleeUserName = 5,
  kCalleeNumericId = 7,
};

}  // namespace

bool OrvikCommon::IsFreeForCall() { return agent_->GetActiveSessionCount() <= 0; }

void OrvikCommon::OnCallButton(job_unit_context& job) {
  const std::string text = PayloadText(job);
  LogToFile("a+", mainLogPath_, "   -------------JUST IN::::OnCallButton ::  %s ----------  ",
            RedactBridgeMessage(CALL_BUTTON, text).c_str());
  if (SplitLoginData(text) && session_->loggedIn && IsFreeForCall()) {
    FileCallee();
  } else {
    LogToFile("a+", mainLogPath_, " ::OnCallButton:: Call Request not sent --- MaxParticipantLimit or wrong params? ");
  }
  SendLogFileReport(1);
}

void OrvikCommon::FileCallee() {
  const std::vector<std::string> fields(session_->loginFields.begin(), session_->loginFields.end());
  SessionRecord& record = *session_;
  record.CALL_SESSION_ID = LeadingDecimal(fields[kCallSessionId]);
  record.REMOTE_PEER_REMOTE_IP = fields[kCalleeAddress];
  record.REMOTE_PEER_PORT = static_cast<uint16_t>(LeadingDecimal(fields[kCalleePort]));
  record.DEST_UIDNAME = fields[kCalleeUserName];
  record.DEST_FULL_NAME = fields[kCalleeFullName];
  record.DEST_USER_NUMERIC_ID = LeadingDecimal(fields[kCalleeNumericId]);
  LogSessionParameters();

  UserContactInfos callee;
  callee.UserName = record.DEST_UIDNAME;
  callee.UserFullName = record.DEST_FULL_NAME;
  callee.UserNumericID = record.DEST_USER_NUMERIC_ID;
  AddOrUpdateContact(&callee, agent_->Contacts(), false, mainLogPath_);
  agent_->AddPendingSessionPeer(record.DEST_USER_NUMERIC_ID, record.CALL_SESSION_ID, std::string());
  agent_->ConnectToUserHosts(record.DEST_UIDNAME, record.DEST_USER_NUMERIC_ID);
}

bool OrvikCommon::RequestSession(job_unit_context& job) {
  const uint32_t sessionId = job.session_ssrc;
  if (sessionId == 0 || agent_->GetContactSessionCount(job.Sender_ID) > 0) {
    LogToFile("a+", mainLogPath_, " NO NEED TO REQUEST SESSION ------ SessionNumberToUse =%u  ", sessionId);
    return false;
  }
  if (!IsFreeForCall()) return false;

  uint32_t contactId = job.Sender_ID;
  std::string request, errorText;
  if (!agent_->Builder().CreatePeerSessionRequest(kSessionSuite, agent_->Contacts(), contactId, sessionId,
                                                  job.message_text, request, errorText)) {
    if (!errorText.empty()) LogToFile("a+", mainLogPath_, "MaxParticipants limit? or Error = %s ", errorText.c_str());
    return false;
  }
  LogToFile("a+", mainLogPath_, " Sending  _REQUEST_CALL ----->>>>>length=%u  . ",
            static_cast<unsigned>(request.size()));
  agent_->ReportSessionStatus(false, "session_requested", sessionId, job.uname, static_cast<int32_t>(job.Sender_ID),
                              0);
  SendTwiceToContact(job.Sender_ID, INCOMMING__INVITE, sessionId, request);

  ringing_ = true;
  StartRingPlayerTask();  // without the ring the call attempt goes on
  return true;
}

void OrvikCommon::SendTwiceToContact(uint32_t contactId, uint8_t code, uint32_t sessionId, const std::string& text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.c_str());
  const auto length = static_cast<uint32_t>(text.size() + 1);
  for (int copy = 0; copy < 2; ++copy) {
    agent_->SEND_RemoteContact(contactId, code, kSignallingDatatype, sessionId, session_->datagramSequenceCounters[0],
                               session_->signallingMessageCounter, data, length, false, true);
    Time().Pause(kCopyPause);
  }
}
