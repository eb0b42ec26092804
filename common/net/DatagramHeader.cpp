#include "common/net/DatagramHeader.h"

namespace {

void Put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

uint32_t Get32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

}  // namespace

void WriteDatagramHeader(const DatagramHeader& header, uint8_t* out) {
  Put32(out, header.group_timestamp);
  Put32(out + 4, header.Seqnumber);
  Put16(out + 8, header.length);
  Put16(out + 10, header.fragment_count);
  Put32(out + 12, header.session_ssrc);
  Put32(out + 16, header.Sender_ID);
  Put32(out + 20, header.Receiver_ID);
  out[24] = header.message_code;
  out[25] = header.datatype;
}

bool ParseDatagramHeader(const uint8_t* datagram, size_t size, DatagramHeader& header) {
  if (datagram == nullptr || size <= kDatagramHeaderSize) return false;
  header.group_timestamp = Get32(datagram);
  header.Seqnumber = Get32(datagram + 4);
  header.length = Get16(datagram + 8);
  header.fragment_count = Get16(datagram + 10);
  header.session_ssrc = Get32(datagram + 12);
  header.Sender_ID = Get32(datagram + 16);
  header.Receiver_ID = Get32(datagram + 20);
  header.message_code = datagram[24];
  header.datatype = datagram[25];
  return header.length <= size - kDatagramHeaderSize && header.length <= kMaxDatagramPayload;
}
