#include "agent/records/CloudUser.h"

#include "agent/records/NetworkContact.h"
#include "common/base/SecondsClock.h"

namespace {
constexpr const char* kRecorderUserType = "34";
}

CloudUser::CloudUser(uint32_t numericUserId) : lastActivity(NowSeconds()), numericUserID(numericUserId) {}

CloudUser::~CloudUser() { StateClean(); }

void CloudUser::Touch() { lastActivity = NowSeconds(); }

bool CloudUser::CreateSession(const RequestInfos& handshake, uint32_t ownNumericId) {
  session = std::make_unique<NetworkSession>(handshake.SessionID);
  if (session->Init(handshake, ownNumericId, numericUserID)) return true;
  session.reset();
  return false;
}

bool CloudUser::Crypt(const uint8_t* input, uint32_t messageNumber, size_t length, uint8_t* output) {
  return session && session->Crypt(input, messageNumber, length, output);
}

bool CloudUser::IsRecorder() const { return exchange.certificate.UserTypeText == kRecorderUserType; }

void CloudUser::StateClean() {
  rec_infos = RecordCommandInfos();
  exchange.Reset();
  endpoints.clear();
  ClearContacts(contacts);
  session.reset();
  channelAnswerAwaited = false;
  captureStatuses.clear();
}
