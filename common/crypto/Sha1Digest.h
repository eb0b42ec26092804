#pragma once
// SHA-1 digests, raw or as their 28-character Base64 text.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kSha1Length = 20;

bool ComputeSHA1Digest(const void* data, size_t length, uint8_t* digest20);
bool ComputeSHA1DigestBase64(const void* data, size_t length, std::string& text);
