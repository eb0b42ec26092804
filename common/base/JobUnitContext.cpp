#include "common/base/JobUnitContext.h"

void job_unit_context::CopyHeader(const job_unit_context* source) {
  if (source == nullptr) return;
  group_timestamp = source->group_timestamp;
  session_ssrc = source->session_ssrc;
  Seqnumber = source->Seqnumber;
  Sender_ID = source->Sender_ID;
  Receiver_ID = source->Receiver_ID;
  fragment_count = source->fragment_count;
  remote_port = source->remote_port;
  message_code = source->message_code;
  datatype = source->datatype;
  Str = source->Str;
  created = source->created;
}

void job_unit_context::CopyFrom(const job_unit_context* source) {
  if (source == nullptr) return;
  CopyHeader(source);
  length = source->length;
  abort = source->abort;
  handled = source->handled;
  socket = source->socket;
  auxiliary_value = source->auxiliary_value;
  context = source->context;
  data_buffer = source->data_buffer;
  message_text = source->message_text;
  is_repeat = source->is_repeat;
  opened = source->opened;
  tail_offset = source->tail_offset;
}

namespace {

void AppendSigned(std::string& text, const char* label, uint32_t value) {
  text += label;
  text += std::to_string(static_cast<int32_t>(value));
}

}  // namespace

void DumpJobDataContext(const job_unit_context& record, std::string& text) {
  text += "\n-----JOB_DATA_CONTEXT----------\n";
  text += "\n abort: ";
  text += record.abort ? "true" : "false";
  AppendSigned(text, "\n group_timestamp: ", record.group_timestamp);
  AppendSigned(text, "\n session_ssrc : ", record.session_ssrc);
  AppendSigned(text, "\n Seqnumber : ", record.Seqnumber);
  AppendSigned(text, "\n message_code : ", record.message_code);
  AppendSigned(text, "\n datatype : ", record.datatype);
  AppendSigned(text, "\n Sender_ID : ", record.Sender_ID);
  AppendSigned(text, "\n Receiver_ID : ", record.Receiver_ID);
  text += "\n Str: ";
  text += record.Str;
  text += "\n length : ";
  text += std::to_string(record.length);
  text += "\n---------------\n";
}
