#pragma once
// Reading a control message's payload as the handlers do: as one text, as
// fields, and as the Base64 texts that some fields hold.

#include <string>
#include <vector>

#include "common/base/JobUnitContext.h"

// The payload up to its first NUL (the control queue ends every payload with
// one); empty without a payload.
std::string PayloadText(const job_unit_context& job);

// The text cut at each `delimiter`, as SplitString cuts it.
std::vector<std::string> SplitFields(const std::string& text, const std::string& delimiter);

// The text that a Base64 field stands for; empty when it does not decode.
std::string DecodedBase64(const std::string& text);
// The Base64 field that stands for the text.
std::string EncodedBase64(const std::string& text);
