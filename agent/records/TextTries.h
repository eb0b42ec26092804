#pragma once
// The tries a forger gets at one key's short texts.
//
// A short text (a recorder's "disk full", a peer's "back in five") has a
// form that random bytes meet now and then: one character and its NUL one
// time in 669. Our datagrams carry no tag, so a forger who reads the clear
// headers (ids, session, fresh numbers) could try until one passes. Each
// refused try at a short text is therefore charged to its key, weighed by its
// chance against that of the likeliest text (one character), and a short
// text is looked at only while the key holds its weight. A genuine sender's
// texts pass and cost nothing; a text waits only while someone spends the
// key's tries with forgeries. Texts whose chance is negligible, and every
// code whose form no forger meets (a CLOSE, a signed command, a binding,
// media), are never held back.
//
// The odds: one try a 16 s, four at once. A forger who reads the headers
// meets a one-character text once in 669 tries: once in about three hours.
// One off the path must also guess a fresh number within its sender's
// reach: once in years while the key carries traffic every ten minutes.
//
// Manager thread only, with the session that holds it.

#include <cstddef>
#include <cstdint>

#include "common/base/TokenBucket.h"

class TextTries {
 public:
  static constexpr double kTriesPerSecond = 1.0 / 16;
  static constexpr double kBurstTries = 4;

  // What a try at a text of `length` bytes is worth against the likeliest
  // text's; 0 when no limit is needed.
  static double WeightOf(size_t length);

  // Whether a text of `weight` may be looked at now.
  bool Allows(double weight, int64_t nowMs);
  // Charges a refused try of `weight`.
  void Charge(double weight, int64_t nowMs);
  // Refused tries charged so far.
  uint64_t Charged() const { return charged_; }

 private:
  TokenBucket tries_{kBurstTries, 0};
  bool started_ = false;
  uint64_t charged_ = 0;

  void Refill(int64_t nowMs);
};
