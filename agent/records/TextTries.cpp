#include "agent/records/TextTries.h"

#include "agent/records/TextChance.h"

double TextTries::WeightOf(size_t length) {
  const double chance = ChanceOfRandomText(length);
  if (chance < kNegligibleTextChance) return 0;
  return chance / ChanceOfRandomText(2);
}

void TextTries::Refill(int64_t nowMs) {
  if (!started_) {
    started_ = true;
    tries_.filledAt = nowMs;
  }
  tries_.Refill(kTriesPerSecond, kBurstTries, nowMs);
}

bool TextTries::Allows(double weight, int64_t nowMs) {
  if (weight <= 0) return true;
  Refill(nowMs);
  return tries_.tokens >= weight;
}

void TextTries::Charge(double weight, int64_t nowMs) {
  if (weight <= 0) return;
  Refill(nowMs);
  tries_.tokens -= weight;
  ++charged_;
}
