#pragma once
// Whether a request from the page belongs to the current web login: its
// session id and token must be those that the login handed over.

#include <string>

#include "client/engine/SessionRecord.h"

// The session id must be longer than 4 characters and equal the own user name
// or the login's session id (token 1 of WEB_SESSION_TOKENS); the token must be
// given and equal the login's session token (token 2). Both are compared
// whole, in constant time.
bool MatchesLoginSession(const SessionRecord& record, const std::string& sessionId, const std::string& token);

// Whether `token` has 5 or more characters and equals one whole "--" token of
// WEB_SESSION_TOKENS (a part of a token is no token). Every token is compared,
// each in constant time.
bool IsWebSessionToken(const SessionRecord& record, const std::string& token);
