// Operations whose work arrives with the call, camera, media
// and message-dispatch components. Until then they leave everything as
// it is; the places that call them are already where they belong.

#include <cstdlib>

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

bool OrvikCommon::IsAgentRegistered() { return agent_->IsRegistered(); }

void OrvikCommon::UpdateCallState(bool /*on*/) {}

void OrvikCommon::SendCloseSession(bool /*suspended*/) {}

void OrvikCommon::PostCameraCommand(int /*kind*/, const std::string& /*text*/) {}

void OrvikCommon::FlushEncoderQueue() {}

bool OrvikCommon::OnIncomingMediaPacket(job_unit_context& job) {
  std::free(job.data_buffer);
  job.data_buffer = nullptr;
  return false;
}

void OrvikCommon::ProcessNetworkControlMessage(job_unit_context& /*job*/) {}

void OrvikCommon::ProcessLocalMessage(job_unit_context& job) {
  constexpr int kLoginData = 101;
  constexpr int kCommandVerifyLogin = 102;
  constexpr int kTextMessage = 110;
  constexpr int kExternalLogin = 111;
  constexpr int kCallRequest = 113;
  constexpr int kLocalhostXmlCommand = 119;
  job.handled = true;
  switch (job.message_code) {
    case kLoginData:
    case kExternalLogin:
      OnLoginData(job, job.message_code == kExternalLogin);
      return;
    case kCommandVerifyLogin:
      ReplyToVerifyLogin(job);
      return;
    case kTextMessage: {
      const bool hasText = job.data_buffer != nullptr && job.length > 0;
      OnLocalTextMessage(hasText ? reinterpret_cast<const char*>(job.data_buffer) : "");
      return;
    }
    case kCallRequest:
      OnCallRequest(job);
      return;
    case kLocalhostXmlCommand:
      OnLoginDocument(job);
      return;
    default:
      job.handled = false;
      return;
  }
}
