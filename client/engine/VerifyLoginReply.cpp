#include "client/engine/JobText.h"
#include "client/engine/OrvikCommon.h"

namespace {
constexpr uint8_t kVerifyLoginOk = 120;
constexpr uint8_t kVerifyLoginFailed = 121;
}  // namespace

void OrvikCommon::ReplyToVerifyLogin(job_unit_context& job) {
  const bool verified = session_->loggedIn != 0 && PayloadText(job) == session_->LOCAL_UIDNAME;
  static const char kReplyText[] = "RESPONSE::COMMAND_VERIFY_LOGIN";
  SendReplyTo(job, verified ? kVerifyLoginOk : kVerifyLoginFailed, reinterpret_cast<const uint8_t*>(kReplyText),
              sizeof kReplyText);
}
