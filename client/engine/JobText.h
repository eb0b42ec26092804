#pragma once
// Reading a control message's payload as the handlers do: as one text, and
// as fields.

#include <string>
#include <vector>

#include "common/base/JobUnitContext.h"

// The payload up to its first NUL (the control queue ends every payload with
// one); empty without a payload.
std::string PayloadText(const job_unit_context& job);

// The text cut at each `delimiter`, as SplitString cuts it.
std::vector<std::string> SplitFields(const std::string& text, const std::string& delimiter);
