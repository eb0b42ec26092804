#pragma once
// The one message record of the system: every datagram, internal message,
// bridge request and reply, media chunk and window job travels between threads
// as a job_unit_context.
//
// The record never frees `data_buffer`. Lists hold records by value, so a
// hand-off copies the pointer and the copy in the list becomes its one holder;
// the consumer that takes a message out of its last list frees the buffer with
// free() (or hands it on).

#include <cstdint>
#include <ctime>
#include <string>

#include "common/base/Indexable.h"

// Which key the receive gate opened a payload with. A handler acts on an
// encrypted message only when the gate opened it: the gate has then checked
// its content, its source and its number.
enum class OpenedPayload : uint8_t {
  kNo = 0,
  kPeerCipher,        // the sender's handshake cipher
  kCallSession,       // a session of the own call with the sender
  kMonitoredSession,  // a session of a monitored user's call
};

class job_unit_context : public Indexable {
 public:
  job_unit_context() = default;
  job_unit_context(const job_unit_context&) = default;
  job_unit_context& operator=(const job_unit_context&) = default;
  ~job_unit_context() override = default;

  bool IsExpired() override { return false; }
  void Touch() override {}

  // Derives a new message from a received one: header fields only, neither
  // `length` nor the buffer.
  void CopyHeader(const job_unit_context* source);
  // Takes over a message found in a list: the buffer passes to the caller.
  // `uname` is kept.
  void CopyFrom(const job_unit_context* source);

  uint32_t group_timestamp = 0;
  uint32_t session_ssrc = 0;
  uint32_t Seqnumber = 0;
  uint32_t Sender_ID = 0;
  uint32_t Receiver_ID = 0;
  uint32_t length = 0;
  int64_t created = 0;
  int32_t auxiliary_value = 0;
  int32_t socket = 0;
  uint16_t fragment_count = 0;
  uint16_t remote_port = 0;
  uint8_t message_code = 0;
  uint8_t datatype = 0;
  bool abort = false;
  bool handled = false;
  std::string Str;
  std::string uname;
  std::string message_text;
  void* context = nullptr;  // not owned
  uint8_t* data_buffer = nullptr;
  uint8_t is_repeat = 0;
  OpenedPayload opened = OpenedPayload::kNo;
  // Received video units: the Seqnumber that the sender's next media message
  // carries, worked out by the demultiplexer from the message that held the
  // unit; 0 when not known. Their receiver restores the sending order by it.
  uint32_t successor_seqnumber = 0;
  // Received messages: 0 for a whole message; for the end of a message whose
  // earlier fragments were lost (only its last fragments arrived), where that
  // end starts in the message. A derived unit is whole.
  uint32_t tail_offset = 0;
};

// A video frame (24-bit pixels, or the encoded frame on a receiver's input
// queue) or a screen job.
class ImageUnit : public job_unit_context {
 public:
  int32_t width = 0;
  int32_t height = 0;
};

// Appends a readable dump of the header (not the payload) for log lines.
void DumpJobDataContext(const job_unit_context& record, std::string& text);
