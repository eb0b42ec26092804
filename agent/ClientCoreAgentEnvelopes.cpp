// The session messages that carry a secure envelope: invitations (131, 132)
// and the callee's answers (133, 135). Opening one takes two private-key
// decryptions, and checking what is inside a signature and a seal, and any
// host can send them by the thousand. They reach the controller only when the
// verification budget grants that work to their sender, after a look at
// their form, so an invitation from a bound peer goes ahead of strangers'.
// An invitation during a call is the exception: it always goes on, and the
// controller has it opened within the same budget before it answers BUSY.

#include "agent/AgentMessageCodes.h"
#include "agent/ClientCoreAgent.h"
#include "agent/LocalOnlyCodes.h"
#include "agent/SecureEnvelope.h"
#include "agent/records/NetworkContact.h"
#include "agent/records/RequestInfos.h"

namespace {

// The envelope, then the request's signature and seal or the answer's
// signature.
constexpr int kEnvelopeCost = 2;

}  // namespace

bool ClientCoreAgent::AdmitSessionEnvelope(job_unit_context& job) {
  if (IsInternalPost(job) || !OpensSessionEnvelope(job)) return true;
  const VerificationBudget::Verdict verdict = AffordSessionEnvelope(job);
  if (verdict == VerificationBudget::Verdict::kConfirmed) return true;
  ReportDroppedInput(job, verdict);
  return false;
}

// Nothing in an invitation tells who sent it before it is opened: it stands
// for the address it claims, and the caller's second copy, 60 ms after the
// first, finds the budget's resent share if a flood took the rest. An answer
// comes only to a request of ours, whose session id a blind forger does not
// know: its opening is the contact's own.
VerificationBudget::Requester ClientCoreAgent::RequesterOfEnvelope(const job_unit_context& job) {
  if (job.message_code == INCOMMING__INVITE || job.message_code == INCOMMING_MULTI_CONF_REQUEST)
    return VerificationBudget::Requester::Claiming(job.Str);
  const NetworkContact* contact = FindContact(job.Sender_ID);
  const std::string name = contact != nullptr ? contact->contactInfos.UserName : std::string();
  return name.empty() ? VerificationBudget::Requester::Claiming(job.Str)
                      : VerificationBudget::Requester::VouchedFor(name, job.Str);
}

VerificationBudget::Verdict ClientCoreAgent::AffordSessionEnvelope(const job_unit_context& job) {
  return AffordCostlyWork(RequesterOfEnvelope(job),
                          std::string(reinterpret_cast<const char*>(job.data_buffer), job.length), kEnvelopeCost,
                          [&] { return HasSecureEnvelopeForm(job.data_buffer, static_cast<int32_t>(job.length)); });
}

// The opening's failure texts are not logged: what is not genuine falls to
// the controller's limit on BUSY answers, which logs one line a burst.
bool ClientCoreAgent::OpensAsGenuineInvitation(const job_unit_context& job) {
  if (AffordSessionEnvelope(job) != VerificationBudget::Verdict::kConfirmed) return false;
  RequestInfos request;
  std::string failures;
  return Builder().OpenSessionRequest(job.data_buffer, static_cast<int32_t>(job.length), request, failures);
}

// During a call an invitation goes on unopened, to be opened by the
// controller when it answers BUSY (OpensAsGenuineInvitation), so that one
// over the budget still meets the limit on BUSY answers; an answer that no
// request of ours awaits is refused unopened.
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
