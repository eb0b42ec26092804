#include "agent/AgentPayloadText.h"

#include <cstring>

#include "common/xml/XmlElementRedaction.h"

std::string PayloadText(job_unit_context& job) {
  if (job.data_buffer == nullptr || job.length == 0) return std::string();
  job.data_buffer[job.length - 1] = 0;
  const char* text = reinterpret_cast<const char*>(job.data_buffer);
  return std::string(text, strnlen(text, job.length));
}

std::string StoredPayloadText(const job_unit_context& job) {
  if (job.data_buffer == nullptr) return std::string();
  const char* text = reinterpret_cast<const char*>(job.data_buffer);
  return std::string(text, strnlen(text, job.length));
}

std::string LoggableCommandText(const std::string& text) { return BlankElementText(text, "TrafficFogKey"); }
