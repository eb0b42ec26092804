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

enum class PayloadForm {
  kAny,
  kBindingText,     // the 21-character binding text and its NUL
  kOwnTrafficKey,   // this client's own traffic key and its NUL
  kText,            // a text and its NUL
  kTerminationTag,  // "TERMINATION_STATUS_" and capitals, and its NUL
  kMedia,           // a media packet or bundle whose lengths add up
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
