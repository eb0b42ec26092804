#include "client/engine/LoginSession.h"

#include <vector>

#include "client/engine/JobText.h"
#include "common/base/TextHelpers.h"

namespace {

constexpr size_t kShortestSessionText = 5;
// Where both login paths put the session id and token among the tokens.
constexpr size_t kSessionIdToken = 1;
constexpr size_t kSessionTokenToken = 2;

std::vector<std::string> LoginTokens(const SessionRecord& record) {
  return SplitFields(record.WEB_SESSION_TOKENS, "--");
}

std::string TokenAt(const std::vector<std::string>& tokens, size_t index) {
  return index < tokens.size() ? tokens[index] : std::string();
}

// Equal to a login token that was given (an absent one matches nothing).
bool EqualsGivenToken(const std::string& text, const std::string& loginToken) {
  return !loginToken.empty() && TextsEqualInConstantTime(text, loginToken);
}

}  // namespace

bool MatchesLoginSession(const SessionRecord& record, const std::string& sessionId, const std::string& token) {
  if (sessionId.size() < kShortestSessionText || token.empty()) return false;
  const std::vector<std::string> tokens = LoginTokens(record);
  const bool sessionMatches = TextsEqualInConstantTime(sessionId, record.LOCAL_UIDNAME) |
                              EqualsGivenToken(sessionId, TokenAt(tokens, kSessionIdToken));
  const bool tokenMatches = EqualsGivenToken(token, TokenAt(tokens, kSessionTokenToken));
  return sessionMatches && tokenMatches;
}

bool IsWebSessionToken(const SessionRecord& record, const std::string& token) {
  if (token.size() < kShortestSessionText) return false;
  bool found = false;
  for (const std::string& loginToken : LoginTokens(record)) found |= EqualsGivenToken(token, loginToken);
  return found;
}
