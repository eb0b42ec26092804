#include "client/engine/LoginSession.h"

#include <iterator>
#include <list>

#include "common/base/SplitString.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr size_t kShortestSessionId = 5;
// Where both login paths put the session id and token among the tokens.
constexpr size_t kSessionIdToken = 1;
constexpr size_t kSessionTokenToken = 2;

std::string TokenAt(const std::string& tokens, size_t index) {
  std::string text = tokens;
  std::list<std::string> pieces;
  SplitString(text, pieces, "--");
  return index < pieces.size() ? *std::next(pieces.begin(), static_cast<long>(index)) : std::string();
}

}  // namespace

bool MatchesLoginSession(const SessionRecord& record, const std::string& sessionId, const std::string& token) {
  if (sessionId.size() < kShortestSessionId || token.empty()) return false;
  const std::string loginSessionId = TokenAt(record.WEB_SESSION_TOKENS, kSessionIdToken);
  const std::string loginToken = TokenAt(record.WEB_SESSION_TOKENS, kSessionTokenToken);
  const bool sessionMatches = TextsEqualInConstantTime(sessionId, record.LOCAL_UIDNAME) |
                              (!loginSessionId.empty() && TextsEqualInConstantTime(sessionId, loginSessionId));
  const bool tokenMatches = !loginToken.empty() && TextsEqualInConstantTime(token, loginToken);
  return sessionMatches && tokenMatches;
}
