#include "common/base/HeldRecordBytes.h"

namespace {

// A std::list node: the links to its neighbours and the record.
constexpr size_t kListNodeBytes = AllocatedBlockBytes(2 * sizeof(void*) + sizeof(job_unit_context));

}  // namespace

size_t HeapTextBytes(const std::string& text) {
  static const size_t inlineCapacity = std::string().capacity();
  return text.size() > inlineCapacity ? AllocatedBlockBytes(text.size() + 1) : 0;
}

size_t HeldRecordBytes(const job_unit_context& record) {
  const size_t buffer = record.data_buffer != nullptr ? AllocatedBlockBytes(size_t{record.length} + 1) : 0;
  return kListNodeBytes + buffer + HeapTextBytes(record.Str) + HeapTextBytes(record.uname) +
         HeapTextBytes(record.message_text);
}

size_t HeldRecordBytes(const std::list<job_unit_context>& records) {
  size_t bytes = 0;
  for (const job_unit_context& record : records) bytes += HeldRecordBytes(record);
  return bytes;
}
