// Whether a user is reachable: REMOTE_PARTY_CONNECTION_LOOKUP (106), which
// also starts the connection, and REMOTE_PARTY_CONNECTION_CHECK (115), which
// only asks.

#include "agent/AgentMessageCodes.h"
#include "agent/AgentPayloadText.h"
#include "agent/ClientCoreAgent.h"
#include "common/base/Log.h"

namespace {

constexpr uint8_t kBridgeDatatype = 3;
// A datagram's origin: an address text of this length or more and a port.
constexpr size_t kShortestOriginAddress = 6;

}  // namespace

bool ClientCoreAgent::RemotePartyConnectionLookup(job_unit_context& job) {
  if (!IsRegistered() || job.data_buffer == nullptr || job.length == 0) return false;
  const std::string name = PayloadText(job);
  const std::string& ownName = Builder().MyCertificate().UserName;
  const bool connected =
      !name.empty() && (FindCloudUserByName(name) != nullptr || (!ownName.empty() && name == ownName));
  if (connected) {
    if (!SendReply(job, REMOTE_PARTY_CONNECTED, job.Str, job.remote_port, job.Sender_ID, job.session_ssrc,
                   GroupCounter(), SequenceCounter(), job.data_buffer, job.length, 1))
      PostAppMessage(REMOTE_PARTY_REPLY_FAILED, name, false);
    return true;
  }
  if (name.empty()) {
    LogToFile("a+", LogPath(), "[ERROR]  RemotePartyConnectionLookup :: reqUser_name empty ");
    return false;
  }
  const bool byDatagram = job.Str.size() >= kShortestOriginAddress && job.remote_port != 0;
  if (!byDatagram && job.datatype != kBridgeDatatype) PostAppMessage(REMOTE_PARTY_NOT_CONNECTED, name, false);
  if (job.message_code == REMOTE_PARTY_CONNECTION_LOOKUP) {
    job.uname = name;
    if (Add_to_listPendingTask(job, name, name, 0, false))
      StartWorkerTask(WTASK_REQUEST_USER_NUMERIC_ID, nullptr, name, "", 0, 0, 0, 0);
  }
  return false;
}
