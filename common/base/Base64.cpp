#include "common/base/Base64.h"

#include <new>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of an alphabet character, or -1 for any other byte.
int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes that a group of `sextets` alphabet characters yields (4 -> 3).
int BytesOfGroup(int sextets) { return sextets > 1 ? sextets - 1 : 0; }

}  // namespace

int Base64EncodedLength(int n) { return n <= 0 ? 0 : 4 * ((n + 2) / 3); }

void Base64Encode(const uint8_t* data, int n, char* text, int bufferSize) {
  if (n <= 0 || data == nullptr || text == nullptr || bufferSize < Base64EncodedLength(n)) return;
  for (int in = 0; in < n; in += 3, text += 4) {
    const int left = n - in;
    const uint32_t group = (uint32_t{data[in]} << 16) | (left > 1 ? uint32_t{data[in + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{data[in + 2]} : 0);
    text[0] = kAlphabet[(group >> 18) & 0x3F];
    text[1] = kAlphabet[(group >> 12) & 0x3F];
    text[2] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    text[3] = left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
}

bool Base64EncodeToString(const uint8_t* data, int n, std::string& text) {
  try {
    std::string encoded(static_cast<size_t>(Base64EncodedLength(n)), '\0');
    Base64Encode(data, n, encoded.data(), static_cast<int>(encoded.size()));
    text.swap(encoded);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int Base64DecodedLength(const char* text, int length) {
  if (text == nullptr || length < 4) return 0;
  int decoded = (length / 4) * 3;
  if (text[length - 2] == '=') return decoded - 2;
  if (text[length - 1] == '=') return decoded - 1;
  return decoded;
}

bool Base64Decode(const char* text, int length, uint8_t* output, int* capacity) {
  if (text == nullptr || capacity == nullptr) return false;
  if (length <= 0) {
    *capacity = 0;
    return output != nullptr;
  }
  const int room = *capacity;
  int total = 0;
  bool allWritten = output != nullptr;
  uint32_t group = 0;
  int sextets = 0;
  auto finishGroup = [&]() {
    const int bytes = BytesOfGroup(sextets);
    group <<= 6 * (4 - sextets);
    if (allWritten && total + bytes <= room) {
      for (int i = 0; i < bytes; ++i) output[total + i] = static_cast<uint8_t>(group >> (16 - 8 * i));
    } else {
      allWritten = false;
    }
    total += bytes;
    group = 0;
    sextets = 0;
  };
  for (int i = 0; i < length; ++i) {
    const int value = SextetOf(static_cast<unsigned char>(text[i]));
    if (value < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++sextets == 4) finishGroup();
  }
  if (sextets > 0) finishGroup();
  *capacity = total;
  return allWritten;
}

void Base64DecodeToString(const std::string& text, std::string& decoded) {
  const int length = static_cast<int>(text.size());
  int count = 0;
  Base64Decode(text.data(), length, nullptr, &count);
  if (count <= 0) return;
  std::string bytes(static_cast<size_t>(count), '\0');
  Base64Decode(text.data(), length, reinterpret_cast<uint8_t*>(bytes.data()), &count);
  decoded.assign(bytes.c_str());
}
