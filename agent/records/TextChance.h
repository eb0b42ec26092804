#pragma once
// The text form of the short messages (a recorder's failure, a peer's text):
// what every sender writes, and how often random bytes write it too.
//
// A text is at least one character of UTF-8 and its NUL, with no other NUL
// and no control character but tab, line feed and carriage return. Our
// datagrams carry no tag, so a payload that decrypts to such a text is all
// that tells a sender's text from a forger's random bytes: the chance that
// random bytes of a length pass is what a forger's try at that length is
// worth, from 2^-9.4 for one character down by about 2^-1.09 a byte.

#include <cstddef>
#include <cstdint>

// Whether `data` of `length` bytes is a text of the form above.
bool IsSentText(const uint8_t* data, size_t length);

// The chance that `length` random bytes are a text of that form.
double ChanceOfRandomText(size_t length);

// The texts whose chance is below this need no limit on tries: at a million
// tries a second a forger meets one in more than twelve days on average, and
// every try must also be fresh and within its sender's reach.
inline constexpr double kNegligibleTextChance = 1.0 / (1ull << 40);
