#pragma once
// The documents of a call's key exchange: the caller's signed request, which
// carries the session secret sealed for the callee, its ExtraInfos, and the
// callee's signed response. Their suite, IV and signature elements bear the
// names of the secure envelope's suite, encrypted-IV and check-digest
// elements.

#include <cstdint>
#include <string>

#include "agent/records/RequestInfos.h"

inline constexpr const char* kPeerSessionRequestName = "PeerSessionRequest";
inline constexpr const char* kPeerSessionResponseName = "PeerSessionResponse";
inline constexpr const char* kSessionAccepted = "SUCCESS";
inline constexpr const char* kSessionRefused = "FAIL";
// The front-end texts of a call request and of a request for a running session.
inline constexpr const char* kSessionRequested = "session_requested";
inline constexpr const char* kMultiSessionRequested = "sess_multi_req";

// The busy answer's payload: this text and its NUL, 52 bytes.
inline constexpr char kBusySessionPayload[] = "RORVIKMSG_BUSY_SESSION-------RORVIKMSG_BUSY_SESSION";

// What the request's signature covers: its elements from RequestName to
// ExtraInfos, joined without separators. `record.KeyText` is the sealed text.
std::string PeerRequestSignedText(const RequestInfos& record);

// What the response's signature covers; `secret` is the Base64 session secret
// both sides hold, present even when the sent `key` is empty.
std::string PeerResponseSignedText(const std::string& status, const std::string& sessionId, const std::string& key,
                                   const std::string& userNumId, const std::string& secret);

// Reads a request document into the record; true when it parsed and is a
// complete peer session request.
bool ParseRequestInfosXml(const std::string& document, RequestInfos& record);

// Reads a response document; true when it parsed, names itself a peer session
// response and has a Status.
bool ParseResponseInfosXml(const std::string& document, RequestInfos& record);
