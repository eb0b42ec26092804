#include "client/engine/EchoCancellationRule.h"

namespace {

constexpr uint32_t kLowestLevelWithoutCanceller = 7;

bool IsEvenAndNotZero(uint32_t value) { return value != 0 && value % 2 == 0; }

}  // namespace

uint32_t FeaturesCodeValue(const std::string& text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(value);
}

uint32_t FeatureLevel(uint32_t ownOptionsCode) {
  if (ownOptionsCode > 40) return ownOptionsCode - 40;
  if (ownOptionsCode > 20) return ownOptionsCode - 20;
  return ownOptionsCode;
}

bool EchoCancellationWanted(uint32_t ownOptionsCode, uint32_t contactFeatures) {
  return FeatureLevel(ownOptionsCode) < kLowestLevelWithoutCanceller || IsEvenAndNotZero(ownOptionsCode) ||
         IsEvenAndNotZero(contactFeatures);
}
