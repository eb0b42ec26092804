#pragma once
// The shared iLBC conformance vectors (outside the project, next to its
// root), and how the tests read, decode and compare them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/ilbc/StorageFile.h"

// The path of the named vector; a missing vector fails the test, naming it.
std::string ConformanceVector(const std::string& name);

// The named storage file among the vectors; one that does not parse fails
// the test.
ilbc::StorageFile ReadConformanceFrames(const std::string& name);

// The samples of a file of raw 16-bit little-endian PCM.
std::vector<int16_t> ReadPcm(const std::string& path);

// Decodes `frames` of `frameMs` the way the reference outputs were made:
// every `loseEvery`th frame (0-based index % loseEvery == loseEvery - 1)
// lost, output rounded to the nearest integer and clipped.
std::vector<int16_t> DecodeRounded(const std::vector<uint8_t>& frames, int frameMs, bool enhancer, int loseEvery = 0);

// Signal-to-noise ratio in dB of `decoded` against `reference`, over the
// samples both hold from `skip` on, decoded[i + delay] standing for
// reference[i]; 200 dB when they match exactly.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t skip = 0,
             size_t delay = 0);

// SnrDb of `decoded` against the named reference output, which must hold as
// many samples.
double SnrAgainstVector(const std::string& referenceName, const std::vector<int16_t>& decoded, size_t skip = 0);
