#pragma once
// The XML wrapper of every web-service request and every peer session
// message: one document encrypted under a fresh key and vector, which travel
// RSA-encrypted to the recipient, with a check digest over the parts.
//
// The envelope's root and the names of its last five children are fixed
// texts shared by every side that speaks the protocol:
//   <root> RequestName (the envelope marker), suite, encrypted IV,
//   encrypted key, encrypted body, check digest </root>

#include <cstdint>
#include <string>

#include "agent/records/RequestInfos.h"
#include "common/crypto/RSAModule.h"

namespace envelope_names {
inline constexpr const char* kRequestName = "RequestName";
inline constexpr const char* kMarker = "Zq4VnT8wRk2LmXc7Hs9Pd";
inline constexpr const char* kSuite = "Ys3KpW7eNq1RbV5tC";
inline constexpr const char* kEncryptedIV = "Hm8XcQ2vLr6TzB4nWk9YpF3d";
inline constexpr const char* kEncryptedKey = "Jt5RwN1qVx7KcM3sLb8";
inline constexpr const char* kEncryptedBody = "Pf2GzH6kYn4WqT9rXc1";
inline constexpr const char* kCheckDigest = "Bw7LqS3mKv9NxR5tZh2Gj";
}  // namespace envelope_names

// A received envelope longer than this is refused unread.
inline constexpr int32_t kMaxReceivedEnvelope = 10000;

// Wraps `document` for the holder of `recipientText` under the record's suite;
// `length` is the envelope's length plus its NUL, as a datagram carries it.
bool CreateOnFLYRequestMessage(const std::string& recipientText, RequestInfos& record, const std::string& document,
                               std::string& envelope, int32_t& length);

// Prints the envelope document with its six children in order.
void BuildSecureEnvelope(const std::string& suite, const std::string& ivText, const std::string& keyText,
                         const std::string& bodyText, const std::string& digest, std::string& envelope);

// Whether the record holds a document of `kind`: the envelope marker,
// "PeerSessionRequest" or "PeerSessionResponse".
bool ValidateSecureEnvelope(const RequestInfos& record, const std::string& kind);

// Whether received bytes read as an envelope whose parts are all there (its
// last byte is the sender's NUL): the look before any private-key work.
bool HasSecureEnvelopeForm(const uint8_t* received, int32_t length);

// Reads and opens a received envelope (its last byte is the sender's NUL) with
// the own key; `document` is left untouched on failure.
bool RetrieveOnFLYRequestMessage(const RSAModule& own, const uint8_t* received, int32_t length,
                                 std::string& document);
