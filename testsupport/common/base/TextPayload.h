#pragma once
// Gives a test's message the payload a receiver hands on: a text and its
// NUL in a buffer of malloc's, which the message's taker frees.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/base/JobUnitContext.h"

inline void GiveTextPayload(job_unit_context& job, const std::string& text) {
  job.length = static_cast<uint32_t>(text.size() + 1);
  job.data_buffer = static_cast<uint8_t*>(std::malloc(job.length));
  std::memcpy(job.data_buffer, text.c_str(), job.length);
}
