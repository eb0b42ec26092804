#pragma once
// Which calls run with the echo canceller: decided from the user's own
// options code and the features code of the contact in the call.

#include <cstdint>
#include <string>

// The contact's features code as a number: its leading decimal digits; 0
// when it starts with no digit or when the digits do not fit 32 bits.
uint32_t FeaturesCodeValue(const std::string& text);

// The options code reduced to its feature level: 41 and above lose 40, 21 to
// 40 lose 20, up to 20 stay as they are.
uint32_t FeatureLevel(uint32_t ownOptionsCode);

// On for a feature level below 7, or when either code is even and not 0.
bool EchoCancellationWanted(uint32_t ownOptionsCode, uint32_t contactFeatures);
