#pragma once
// Number texts and bounded copies into fixed C buffers.

#include <cstdint>
#include <string>

// The decimal text, with a leading "-" for negative numbers and no padding.
std::string IntToString(int32_t number);

// Copies at most size - 1 characters of `source` (stopping at its NUL) and
// always ends `destination` with a NUL. A size of 0 writes nothing.
void CopyStringBounded(char* destination, const char* source, uint32_t size);

// A numeric id as it travels in texts: decimal digits only, within 32 bits and
// not 0.
bool IsNonZeroDecimal(const std::string& text);

// The value of the text's leading decimal digits, saturating at 32 bits; 0
// when it starts with no digit.
uint32_t LeadingDecimal(const std::string& text);

// The value of the text's leading decimal number with an optional sign,
// saturating at the 32-bit signed limits; 0 when no digit follows.
int32_t LeadingSignedDecimal(const std::string& text);

// A port as it travels in texts: decimal digits only, 1 to 65535.
bool ParsePortText(const std::string& text, uint16_t& port);

// Whether two texts are equal, in a time that depends on their lengths only
// (for tokens and secrets).
bool TextsEqualInConstantTime(const std::string& a, const std::string& b);
