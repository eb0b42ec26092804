#pragma once
// What the two sides of the peer handshake share beyond the agent: the text
// that a binding exchange proves under the session cipher, and the opening of
// a payload under a peer's cipher for a side that reads without acting (the
// client itself opens what it receives only in its receive gate).

#include <cstddef>
#include <cstdint>

#include "common/base/JobUnitContext.h"

class NetworkSession;

// Every side that speaks the protocol uses these 21 characters.
inline constexpr char kBindingText[] = "Vistrel-Path-Bound-21";
inline constexpr size_t kBindingTextLength = sizeof kBindingText - 1;
static_assert(kBindingTextLength == 21, "the binding text has 21 characters");

// Decrypts the payload in place under the cipher with the message's
// group_timestamp as its number. True without work when `decrypt` is clear;
// false without a cipher, without a payload, or when the number was already
// taken, is older than the cipher's replay window or runs further ahead of it
// than its sender could have got. The caller accepts the
// number into the window (AcceptMessageNumber) once the message checked.
bool GetMessageFromRemoteObj(NetworkSession* cipher, job_unit_context& job, bool decrypt);
void AcceptMessageNumber(NetworkSession& cipher, const job_unit_context& job);
