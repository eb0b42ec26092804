// The dispatch of control messages: the peers' call messages first, then the
// bridge's and the engine's own local messages, with the handlers that belong
// to neither the login nor the call. No log line here shows a web session
// token.

#include <openssl/crypto.h>

#include <vector>

#include "agent/ContactTable.h"
#include "agent/MsgBuilder.h"
#include "agent/records/NetworkSession.h"
#include "client/bridge/LogRedaction.h"
#include "client/engine/JobText.h"
#include "client/engine/LoginSession.h"
#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"

namespace {

enum ControlCode : uint8_t {
  LOGIN_DATA = 101,
  COMMAND_VERIFY_LOGIN = 102,
  VERIFY_SESSION = 103,
  CALL_BUTTON = 104,
  MOBILE_LOGOUT = 105,
  TEXT_MESSAGE = 110,
  EXTERNAL_LOGIN = 111,
  UNUSED_112 = 112,
  CALL_REQUEST = 113,
  REQUEST_SET_SPEAKER_VOLUME = 114,
  UNUSED_116 = 116,
  NG_REQUEST_START_LIVE_MONITORING = 117,
  UNUSED_118 = 118,
  LOCALHOST_XML_COMMAND = 119,
  SESSION_ACTIVE = 122,
  SESSION_NOT_ACTIVE = 123,
  SPEAKER_VOLUME_SET = 126,
  CALL_ADDITIONAL_PARTICIPANT = 130,
  INCOMMING__INVITE = 131,
  INCOMMING_MULTI_CONF_REQUEST = 132,
  RORVIKMSG_ACCEPT_SESSION = 133,
  RORVIKMSG_REJECT_SESSION = 135,
  RORVIKMSG_CLOSE_SESSION = 139,
  RORVIKMSG_BUSY_SESSION = 141,
  PEER_TEXT_MESSAGE = 142,
  BANDWIDTH_TEST_PACKET = 143,
  BARGEIN_NOTIFICATION_MULTICAST = 151,
  REMOTE_CAMERA_COMMAND = 167,
  REPORT_CANDIDATE = 173,
  VIDEOPLAYER_DELETE_REGISTRATION = 174,
  HOST_REGISTRATION_RESULT = 175,
  IDENTITY_CONFIRM = 176,
  REMOTE_CAMERA_COMMAND_REQUEST = 177,
  SESSION_REPORT_RESULT = 178,
  SERVER_ERROR = 179,
  JUMBO_MONITORING_COMMAND = 182,
  REMOTE_PARTY_REPLY_FAILED = 183,
  REMOTE_PARTY_NOT_CONNECTED = 184,
  LOCALMSG_BARGE_IN_MODE_ACTIVATED = 188,
};

constexpr uint8_t kSignallingDatatype = 2;
constexpr uint8_t kLocalDatatype = 4;
constexpr int kCameraCommandText = 3;
constexpr time_t kJumboTextMaximumAge = 7200;
constexpr uint32_t kHighestVolumePercent = 100;
constexpr uint32_t kAdministratorType = 3;
constexpr size_t kLiveMonitoringFields = 7;
constexpr size_t kShortestSessionName = 2;

enum LiveMonitoringField : size_t {
  kLoginSessionId = 0,
  kLoginSessionToken = 1,
  kMonitoredUser = 3,
  kAppointment = 4,
  kInterruptControl = 5,
  kBargeInControl = 6,
};

// A text as it travels: its bytes and its NUL.
std::vector<uint8_t> WithNul(const std::string& text) {
  return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}

}  // namespace

void OrvikCommon::ProcessNetworkControlMessage(job_unit_context& job) {
  job.handled = true;
  switch (job.message_code) {
    case CALL_ADDITIONAL_PARTICIPANT:
      if (DecryptSessionText(job)) OnCallAdditionalParticipant(job);
      return;
    case INCOMMING__INVITE:
    case INCOMMING_MULTI_CONF_REQUEST:
      if (!session_->loggedIn) {
        LogToFile("a+", mainLogPath_, "  !!!! NOT-LOGGED-IN CANNOT PROCESS INCOMMING CALL / INVALID . !!!! ");
        return;
      }
      LogToFile("a+", mainLogPath_,
                job.message_code == INCOMMING__INVITE ? "  ---- INCOMMING__INVITE ----- "
                                                      : "  ----INCOMMING_MULTI_CONF_REQUEST.----- ");
      OnIncomingCall(job);
      return;
    case RORVIKMSG_ACCEPT_SESSION:
      OnAcceptSession(job);
      return;
    case RORVIKMSG_REJECT_SESSION:
      OnRejectSession(job);
      return;
    case RORVIKMSG_CLOSE_SESSION:
      if (DecryptSessionText(job)) OnCloseSessionMessage(job);
      return;
    case RORVIKMSG_BUSY_SESSION:
      if (session_->loggedIn) OnBusySession(job);
      return;
    case PEER_TEXT_MESSAGE:
      if (DecryptSessionText(job)) OnPeerTextMessage(job);
      return;
    case BANDWIDTH_TEST_PACKET:
      CountBandwidthTestBytes(job.length);
      return;
    case BARGEIN_NOTIFICATION_MULTICAST:
      if (!DecryptSessionText(job)) return;
      LogToFile("a+", mainLogPath_, " rcv BARGEIN_NOTIFICATION_MULTICAST");
      OnReceiveBargeinControlMessage(job, false);
      return;
    case IDENTITY_CONFIRM:
      if (session_->loggedIn && job.remote_port == 0) RequestSession(job);
      return;
    default:
      job.handled = false;
      return;
  }
}

void OrvikCommon::ProcessLocalMessage(job_unit_context& job) {
  job.handled = true;
  switch (job.message_code) {
    case LOGIN_DATA:
    case EXTERNAL_LOGIN:
      OnLoginData(job, job.message_code == EXTERNAL_LOGIN);
      return;
    case COMMAND_VERIFY_LOGIN:
      ReplyToVerifyLogin(job);
      return;
    case VERIFY_SESSION:
      ReplyToVerifySession(job);
      return;
    case CALL_BUTTON:
      OnCallButton(job);
      return;
    case MOBILE_LOGOUT:
      LogoutInSession(job.abort != 0);
      Shutdown();
      return;
    case TEXT_MESSAGE:
      OnLocalTextMessage(PayloadText(job));
      return;
    case UNUSED_112:
    case UNUSED_116:
    case UNUSED_118:
      return;
    case CALL_REQUEST:
      OnCallRequest(job);
      return;
    case REQUEST_SET_SPEAKER_VOLUME:
      OnSetSpeakerVolumeRequest(job);
      return;
    case NG_REQUEST_START_LIVE_MONITORING:
      OnStartLiveMonitoringRequest(job);
      return;
    case LOCALHOST_XML_COMMAND:
      OnLoginDocument(job);
      return;
    case REMOTE_CAMERA_COMMAND:
      if (DecryptSessionText(job)) PostCameraCommand(kCameraCommandText, PayloadText(job));
      return;
    case REPORT_CANDIDATE:
      ProcessReportCandidate(job);
      return;
    case VIDEOPLAYER_DELETE_REGISTRATION:
      OnVideoPlayerDeleteRegistration(job);
      return;
    case HOST_REGISTRATION_RESULT:
      if (job.Str.empty() && job.remote_port == 0) OnWebSessionExpired(job.abort == 0);
      return;
    case REMOTE_CAMERA_COMMAND_REQUEST:
      OnRemoteCameraCommandRequest(job);
      return;
    case SESSION_REPORT_RESULT:
      OnSessionReportResult(job);
      return;
    case SERVER_ERROR:
      OnServerError(job);
      return;
    case JUMBO_MONITORING_COMMAND: {
      const std::string text = PayloadText(job);
      if (!text.empty()) StoreJumboMonitoringText(job.session_ssrc, job.Sender_ID, text, kJumboTextMaximumAge);
      return;
    }
    case REMOTE_PARTY_REPLY_FAILED:
    case REMOTE_PARTY_NOT_CONNECTED:
      if (!job.message_text.empty()) {
        QueueGuiJob(
            job.message_code == REMOTE_PARTY_REPLY_FAILED ? kGuiRemotePartyReplyFailed : kGuiRemotePartyNotConnected, 0,
            job.message_text, 0, 0);
      }
      return;
    case LOCALMSG_BARGE_IN_MODE_ACTIVATED:
      if (job.datatype == kLocalDatatype) {
        OnBargeInModeActivated(job);
      } else {
        LogToFile("a+", mainLogPath_, "[ERROR] LOCALMSG_BARGE_IN_MODE_ACTIVATED ");
      }
      return;
    default:
      job.handled = false;
      return;
  }
}

void OrvikCommon::SendReplyTo(const job_unit_context& request, uint8_t code, const uint8_t* data, uint32_t length) {
  agent_->SendReply(request, code, request.Str, request.remote_port, request.Sender_ID, request.session_ssrc,
                    session_->signallingMessageCounter, session_->datagramSequenceCounters[0], data, length, 1);
}

void OrvikCommon::ReplyToVerifySession(job_unit_context& job) {
  if (!session_->loggedIn) return;  // the waiting page gives up on its own
  const NetworkContact* contact = FindContactByName(PayloadText(job), agent_->Contacts());
  const bool active = contact != nullptr && agent_->GetContactSessionCount(contact->contactInfos.UserNumericID) > 0;
  static const char kReplyText[] = "REPONSE_VERIFY_SESSION";
  SendReplyTo(job, active ? SESSION_ACTIVE : SESSION_NOT_ACTIVE, reinterpret_cast<const uint8_t*>(kReplyText),
              sizeof kReplyText);
}

void OrvikCommon::OnSetSpeakerVolumeRequest(job_unit_context& job) {
  const std::string text = PayloadText(job);
  const std::vector<std::string> fields = SplitFields(text, "|");
  if (fields.size() < 2) return;
  const uint32_t percent = LeadingDecimal(fields[1]);
  if (!IsWebSessionToken(*session_, fields[0]) || percent > kHighestVolumePercent) {
    LogToFile("a+", mainLogPath_, "!!! REJECTED REQUEST_SET_SPEAKER_VOLUME :  %s  ",
              RedactBridgeMessage(REQUEST_SET_SPEAKER_VOLUME, text).c_str());
    return;
  }
  SetSpeakerVolume(static_cast<int>(percent));
  SendReplyTo(job, SPEAKER_VOLUME_SET, job.data_buffer, job.length);
  LogToFile("a+", mainLogPath_, "REQUEST_SET_SPEAKER_VOLUME: Gain : %d ", static_cast<int>(percent));
}

void OrvikCommon::OnStartLiveMonitoringRequest(job_unit_context& job) {
  const std::string text = PayloadText(job);
  if (text.empty() || session_->userType < kAdministratorType) {
    LogToFile("a+", mainLogPath_, "[ERROR] NG_REQUEST_START_LIVE_MONITORING...  my_type =%u ", session_->userType);
    return;
  }
  const std::vector<std::string> fields = SplitFields(text, "|");
  if (fields.size() < kLiveMonitoringFields) return;
  if (!MatchesLoginSession(*session_, fields[kLoginSessionId], fields[kLoginSessionToken])) {
    LogToFile("a+", mainLogPath_, "[ERROR] NG_REQUEST_START_LIVE_MONITORING... :  %s  ",
              RedactBridgeMessage(NG_REQUEST_START_LIVE_MONITORING, text).c_str());
    return;
  }
  LogToFile("a+", mainLogPath_,
            " NG_REQUEST_START_LIVE_MONITORING ... loginSessionID:%s  loginSessionToken:%s   "
            "remoteUserSvvMasterUIID:%s  strAppointmentID:%s  strInterruptCtl:%s  strBargeInCtl:%s",
            fields[kLoginSessionId].c_str(), "", fields[kMonitoredUser].c_str(), fields[kAppointment].c_str(),
            fields[kInterruptControl].c_str(), fields[kBargeInControl].c_str());
  agent_->StartWorkerTask(WTASK_REPORT_TO_PORTAL, nullptr, "StartLiveMonitoringRequest", fields[kMonitoredUser], 0, 0,
                          0, 0);
}

void OrvikCommon::OnSessionReportResult(job_unit_context& job) {
  if (job.message_text == "UserSessionInfosReport") {
    OnUserSessionInfosReport(job);
  } else if (job.message_text == "SessionItemInfosUploadRequest") {
    uint16_t& uploads = agent_->CountRecordsMetaForwardsToPortal();
    ++uploads;
    LogToFile("a+", mainLogPath_, " |||||||| SESSION_ITEM_INFOS_UPLOAD_REQUEST   :: countRecordsMetaForwards = %u ",
              static_cast<unsigned>(uploads));
  }
}

void OrvikCommon::UpdateContactSessionInfos(NetworkContact& contact, const NetworkSession& session,
                                            uint32_t timeLeft, const std::string& name) {
  std::string text;
  MsgBuilder::UpdateContactSessionInfos(contact, session, timeLeft, name, text);
  // The description holds the session key.
  OPENSSL_cleanse(text.data(), text.size());
}

void OrvikCommon::OnUserSessionInfosReport(job_unit_context& job) {
  NetworkContact* contact = agent_->FindContact(job.Sender_ID);
  if (contact == nullptr) return;
  const auto found = contact->sessions.find(job.session_ssrc);
  if (found == contact->sessions.end() || found->second == nullptr) return;
  auto& session = *static_cast<NetworkSession*>(found->second);

  const std::vector<std::string> fields = SplitFields(PayloadText(job), "|");
  // The web service's numbers: read without wrapping, whatever their size.
  const int32_t timeLeft = fields.size() < 2 ? 0 : LeadingSignedDecimal(fields[0]);
  if (fields.size() >= 2) {
    session.TimeLeft = timeLeft > 0 ? static_cast<uint32_t>(timeLeft) : 0;
    session.RestartTimeLeft();
    if (fields[1].size() >= kShortestSessionName) session.Name = fields[1];
    UpdateContactSessionInfos(*contact, session, session.TimeLeft, session.Name);
    ++agent_->countSesssionsReport;
    LogToFile("a+", mainLogPath_,
              " |||||||| USER_SESSION_INFOS_REPORT   :: LeftTime= %s   countSesssionsReport=%u fromApp=%s",
              fields[0].c_str(), agent_->countSesssionsReport, DecodedBase64(fields[1]).c_str());
  }
  if (timeLeft <= 0) {
    LogToFile("a+", mainLogPath_, "\n !!!!! ERROR ::  call expired. %d seconds left ... will force-close \n", timeLeft);
    SendCloseSession(false);
  }
}

void OrvikCommon::OnBargeInModeActivated(job_unit_context& job) {
  const std::string text = PayloadText(job);
  LogToFile("a+", mainLogPath_, " rcv LOCALMSG_BARGE_IN_MODE_ACTIVATED %s ", text.c_str());
  OnReceiveBargeinControlMessage(job, true);
  // The peers show the barge-in too.
  const std::vector<uint8_t> data = WithNul(text);
  agent_->SendToAllContactSessions(BARGEIN_NOTIFICATION_MULTICAST, kSignallingDatatype,
                                   session_->datagramSequenceCounters[0], session_->signallingMessageCounter,
                                   data.data(), static_cast<uint32_t>(data.size()), 0);
}

void OrvikCommon::OnRemoteCameraCommandRequest(job_unit_context& job) {
  if (!session_->inCall) return;
  const std::vector<uint8_t> data = WithNul(PayloadText(job));
  agent_->SEND_RemoteContact(job.Sender_ID, REMOTE_CAMERA_COMMAND, kSignallingDatatype, session_->CALL_SESSION_ID,
                             session_->datagramSequenceCounters[0], session_->signallingMessageCounter, data.data(),
                             static_cast<uint32_t>(data.size()), true, true);
}

void OrvikCommon::CountBandwidthTestBytes(uint32_t length) {
  // Any peer sends these: the count stops at its top instead of wrapping.
  int32_t& count = session_->bandwidthTestByteCount;
  const int64_t sum = static_cast<int64_t>(count) + length;
  count = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

void OrvikCommon::StoreJumboMonitoringText(uint32_t sessionId, uint32_t senderId, const std::string& text,
                                           time_t maximumAgeSeconds) {
  jumboTexts_.Store(sessionId, senderId, text, Time().Now(), maximumAgeSeconds);
}
