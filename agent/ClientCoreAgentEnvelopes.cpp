// The session messages that carry a secure envelope: invitations (131, 132)
// and the callee's answers (133, 135). Opening one takes two private-key
// decryptions, and checking what is inside a signature and a seal, and any
// host can send them by the thousand. They reach the controller only when the
// verification budget grants that work to their sender, after a look at
// their form, so an invitation from a bound peer goes ahead of strangers'.

#include "agent/AgentMessageCodes.h"
#include "agent/ClientCoreAgent.h"
#include "agent/LocalOnlyCodes.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkContact.h"

namespace {

// The envelope, then the request's signature and seal or the answer's
// signature.
constexpr int kEnvelopeCost = 2;

}  // namespace

bool ClientCoreAgent::AdmitSessionEnvelope(job_unit_context& job) {
  if (IsInternalPost(job) || !OpensSessionEnvelope(job)) return true;
  const VerificationBudget::Verdict verdict = AffordCostlyWork(
      job.Str, kEnvelopeCost, [&] { return HasSecureEnvelopeForm(job.data_buffer, static_cast<int32_t>(job.length)); });
  if (verdict == VerificationBudget::Verdict::kConfirmed) return true;
  ReportDroppedInput(job, verdict);
  return false;
}

// During a call an invitation is answered BUSY unopened, and an answer that
// no request of ours awaits is refused unopened: neither costs RSA work.
bool ClientCoreAgent::OpensSessionEnvelope(const job_unit_context& job) {
  switch (job.message_code) {
    case INCOMMING__INVITE:
    case INCOMMING_MULTI_CONF_REQUEST:
      return GetActiveSessionCount() <= 0;
    case RORVIKMSG_ACCEPT_SESSION:
    case RORVIKMSG_REJECT_SESSION: {
      const NetworkContact* contact = FindContact(job.Sender_ID);
      return contact != nullptr && contact->sessionRequests.count(job.session_ssrc) != 0;
    }
    default:
      return false;
  }
}
