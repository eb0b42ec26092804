#pragma once
// Fetching a barge-in's recorded prompt. Its address comes from a peer's
// control text, so the fetch takes only what a prompt can be: an http or
// https address, a body of at most kMaximumPromptBytes, an answer without an
// error status, within settings::PromptDownloadTimeLimitSeconds(), and a file
// that begins as a WAV file does ("RIFF", then "WAVE" at offset 8).

#include <cstdint>
#include <string>

// Over eight minutes of 8 kHz mono 16-bit samples.
inline constexpr uint64_t kMaximumPromptBytes = 8 * 1024 * 1024;

// Stores the prompt at `path` (owner-only, through a temporary file). False
// when any check fails; nothing is then left at `path`.
bool DownloadBargeinPrompt(const std::string& address, const std::string& path);
