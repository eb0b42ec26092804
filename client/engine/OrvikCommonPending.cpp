// Operations whose work arrives with the call and camera components. Until
// then they leave everything as it is; the places that call them are already
// where they belong.

#include <cstdlib>

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

bool OrvikCommon::IsAgentRegistered() { return agent_->IsRegistered(); }

void OrvikCommon::PostCameraCommand(int /*kind*/, const std::string& /*text*/) {}

void OrvikCommon::FlushEncoderQueue() {}

bool OrvikCommon::OnIncomingMediaPacket(job_unit_context& job) {
  std::free(job.data_buffer);
  job.data_buffer = nullptr;
  return false;
}
