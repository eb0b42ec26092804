// What a call's peer sends once a session request of ours went out or a
// session runs: its answer (accept, refusal, busy), its close and its texts,
// and the decryption of what it sends under the session.

#include "agent/MsgBuilder.h"
#include "agent/records/NetworkSession.h"
#include "client/engine/OrvikCommon.h"

bool OrvikCommon::GetSessionMessageFromContact(job_unit_context& job) {
  uint32_t features = 0;
  const NetworkSession* session =
      MsgBuilder::GetSessionMessageFromContact(agent_->Contacts(), job.Sender_ID, job.session_ssrc,
                                               job.group_timestamp, job.data_buffer, job.length, features);
  if (session == nullptr) return false;
  job.auxiliary_value = static_cast<int32_t>(features);
  return true;
}
