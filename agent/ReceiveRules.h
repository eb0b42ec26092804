#pragma once
// What each message code must be to be acted on: the key it travels under,
// what its payload must decrypt to, and where it may come from. The receive
// gate applies these; they are kept apart so that the table reads in one
// place.

#include <cstddef>
#include <cstdint>
#include <string>

enum class PayloadKey {
  kNone,         // plain, or checked by its own handler (certificates, signatures)
  kPeerCipher,   // the sender's handshake cipher
  kCallSession,  // the session of the call (or of a monitored call, for media)
};

// Each form asks for what every sender built to the design writes, so that a
// forger who writes random bytes (they decrypt to random bytes) is admitted
// rarely: the bound after each form is its chance for one datagram of any
// length. A text's form cannot ask for more than its senders write, one
// character and up; its short ones are guarded by the tries their key allows
// (TextTries).
enum class PayloadForm {
  kAny,
  kBindingText,     // the 21-character binding text and its NUL: 2^-176
  kOwnTrafficKey,   // this client's own traffic key and its NUL: 2^-8 per key character
  kText,            // a UTF-8 text of one character or more and its NUL: 2^-9.4 and less (TextChance.h)
  kSignedCommand,   // a server command document in its signed form: below 2^-40
  kRequestDocument, // an XML document under "Request" ("<Request" somewhere): below 2^-40
  kBargeInText,     // the nine fields of a barge-in control text: below 2^-60
  kTerminationTag,  // "TERMINATION_STATUS_" and capitals, and its NUL: 2^-152
  kMedia,           // what a call's media sender makes (CallMediaForm.h): below 2^-40
};

enum class SourceRule {
  kAnywhere,      // the handshake, which is what binds a peer
  kBoundIfKnown,  // from the bound endpoint once the sender has one
  kBound,         // only from the sender's bound endpoint or a relay
};

struct ReceiveRule {
  PayloadKey key;
  PayloadForm form;
  SourceRule source;
};

ReceiveRule RuleForCode(uint8_t code);

// Whether `data` is of the form; `datatype` matters for media only and
// `ownTrafficKey` for the traffic key only (an empty key never matches).
bool HasPayloadForm(PayloadForm form, uint8_t datatype, const uint8_t* data, size_t length,
                    const std::string& ownTrafficKey);
