#pragma once
// The adaptive codebook: vectors cut from the already decoded excitation (the
// codebook memory), their filtered expansion, and the three-stage sum.
//
// For a target of `length` samples and a memory of `memoryLength` samples the
// codebook has two halves, the memory itself and the memory run through the
// expansion filter. Each half holds memoryLength - length + 1 vectors at lags
// length..memoryLength and, for 40-sample targets, 20 more vectors at lags
// 20..39 that repeat the last lag samples with a short cross-fade.

#include "media/ilbc/IlbcConstants.h"

namespace ilbc {

// The expanded half's samples at memory positions from..to-1: the memory run
// through the expansion filter, with zeros outside the memory.
void ExpandMemory(const float* memory, int memoryLength, int from, int to, float* expanded);

// Writes codebook vector `index` into `vector`; `memory` points at the first
// of the memoryLength samples. Indices past the second half continue the expanded
// half's cross-faded vectors, two lags apart, while the lag fits in the memory
// (the 7-bit field of the 23-sample target reaches two of them); any other
// index writes zeros.
void CodebookVector(const float* memory, int memoryLength, int index, int length, float* vector);

// Gains of the three stages: stage 1 from its table, stages 2 and 3 scaled by
// the magnitude of the stage before (at least 0.1).
void DequantizeGains(const int* gainIndices, float* gains);

// The excitation gain1 * v1 + gain2 * v2 + gain3 * v3 of one target.
void ConstructExcitation(const int* cbIndices, const int* gainIndices, const float* memory, int memoryLength,
                         int length, float* excitation);

}  // namespace ilbc
