#pragma once
// What a message record costs while a list holds it. Lists that outside input
// fills count this, not the payload alone: a header-only datagram carries no
// payload, yet its record, list node, texts and buffer take a few hundred
// bytes, and a bound on payload bytes alone let millions of them in.
//
// The figures follow glibc's allocator: a block costs its request plus an
// 8-byte size field, rounded up to 16 bytes, and never less than 32. A copied
// text is allocated at its length, and one of up to 15 characters (every IPv4
// address) lives inside the string itself: what the list's copy costs depends
// only on the lengths, so a record costs the same when it is stored and when
// it is taken.

#include <cstddef>
#include <list>
#include <string>

#include "common/base/JobUnitContext.h"

// The heap block that a request of `bytes` takes.
constexpr size_t AllocatedBlockBytes(size_t bytes) {
  const size_t rounded = (bytes + 8 + 15) / 16 * 16;
  return rounded < 32 ? 32 : rounded;
}

// The heap block a copy of `text` takes beside the string itself.
size_t HeapTextBytes(const std::string& text);

// The record in its list node, its payload buffer (a header-only message still
// has a byte; an internal post its NUL beyond `length`) and its texts.
size_t HeldRecordBytes(const job_unit_context& record);

// The sum over the records of a list.
size_t HeldRecordBytes(const std::list<job_unit_context>& records);
