#include "agent/PeerHandshake.h"

#include <openssl/crypto.h>

#include <vector>

#include "agent/records/NetworkSession.h"
#include "common/base/SteadyMilliseconds.h"

bool GetMessageFromRemoteObj(NetworkSession* cipher, job_unit_context& job, bool decrypt) {
  if (!decrypt) return true;
  if (cipher == nullptr || job.data_buffer == nullptr || job.length == 0) return false;
  // Checked before any work: a replayed datagram must not cost a decryption.
  const ReplayWindow& window = cipher->replayWindow;
  if (!window.IsFresh(job.group_timestamp) || !window.IsWithinReach(job.group_timestamp, SteadyMilliseconds())) {
    return false;
  }
  std::vector<uint8_t> copy;
  try {
    copy.assign(job.data_buffer, job.data_buffer + job.length);
  } catch (...) {
    return false;
  }
  const bool done = cipher->Crypt(copy.data(), job.group_timestamp, copy.size(), job.data_buffer);
  OPENSSL_cleanse(copy.data(), copy.size());
  return done;
}

void AcceptMessageNumber(NetworkSession& cipher, const job_unit_context& job) {
  cipher.replayWindow.Accept(job.group_timestamp, SteadyMilliseconds());
}
