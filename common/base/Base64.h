#pragma once
// Standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks) for
// keys, signatures, certificates and XML bodies. Decoding is lenient: every
// byte outside the alphabet ("=", blanks, line breaks, anything else) is
// skipped, so unpadded and wrapped texts decode whole.

#include <cstdint>
#include <string>

// 4 * ceil(n / 3).
int Base64EncodedLength(int n);

// Writes the padded text of n bytes (no NUL). Writes nothing when n <= 0 or the
// buffer holds fewer than Base64EncodedLength(n) characters.
void Base64Encode(const uint8_t* data, int n, char* text, int bufferSize);

// The padded text of n bytes. False only when memory runs out (text unchanged).
bool Base64EncodeToString(const uint8_t* data, int n, std::string& text);

// The decoded length of a padded text, read from its length and its last two
// characters; the expected size of a decoded key or vector.
int Base64DecodedLength(const char* text, int length);

// Decodes `length` characters. With `output` null only counts. With a buffer,
// writes whole groups while they fit in *capacity and then only counts on.
// Sets *capacity to the total decoded count. True when every decoded byte was
// written; false in counting mode, when the capacity was too small, or for a
// null text or capacity. A length of 0 or below decodes nothing.
bool Base64Decode(const char* text, int length, uint8_t* output, int* capacity);

// Decodes and keeps the result up to its first NUL (PEM texts). The string is
// unchanged when nothing decodes.
void Base64DecodeToString(const std::string& text, std::string& decoded);
