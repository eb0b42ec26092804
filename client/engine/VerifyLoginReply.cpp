#include <cstring>

#include "client/engine/OrvikCommon.h"

namespace {
constexpr uint8_t kVerifyLoginOk = 120;
constexpr uint8_t kVerifyLoginFailed = 121;
}  // namespace

void OrvikCommon::ReplyToVerifyLogin(job_unit_context& job) {
  const char* payload = reinterpret_cast<const char*>(job.data_buffer);
  const std::string userName = payload != nullptr ? std::string(payload, strnlen(payload, job.length)) : "";
  const bool verified = session_->loggedIn != 0 && userName == session_->LOCAL_UIDNAME;
  static const char kReplyText[] = "RESPONSE::COMMAND_VERIFY_LOGIN";
  SendReplyTo(job, verified ? kVerifyLoginOk : kVerifyLoginFailed, reinterpret_cast<const uint8_t*>(kReplyText),
              sizeof kReplyText);
}
