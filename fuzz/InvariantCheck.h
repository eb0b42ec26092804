#pragma once
// How a fuzz target stops at a broken invariant: it names it and traps, so
// that libFuzzer keeps the input.

#include <cstdio>

inline void Check(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "violated: %s\n", invariant);
  __builtin_trap();
}
