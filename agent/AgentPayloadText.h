#pragma once
// Reading a received payload as text, and showing a signed command text in a
// log line.

#include <string>

#include "common/base/JobUnitContext.h"

// The payload up to its first NUL; its last byte becomes NUL first, so a text
// never runs past the buffer. Empty without a payload.
std::string PayloadText(job_unit_context& job);
// The payload up to its first NUL or its end, leaving the buffer as it is.
std::string StoredPayloadText(const job_unit_context& job);

// A signed server command as a log line may show it: the content of its
// "TrafficFogKey" element left out.
std::string LoggableCommandText(const std::string& text);
