#pragma once
// The 26-byte big-endian header at the start of every datagram:
//
//   0  4  group_timestamp  message number, the same in every datagram of a message
//   4  4  Seqnumber        datagram number
//   8  2  length           payload bytes that follow in this datagram
//  10  2  fragment_count   datagrams that make up the message
//  12  4  session_ssrc
//  16  4  Sender_ID
//  20  4  Receiver_ID      0 when addressed to nobody in particular
//  24  1  message_code
//  25  1  datatype

#include <cstddef>
#include <cstdint>

inline constexpr size_t kDatagramHeaderSize = 26;
inline constexpr size_t kFragmentPayloadSize = 1306;
inline constexpr size_t kFullFragmentSize = kDatagramHeaderSize + kFragmentPayloadSize;
// What a receiver accepts per datagram, and reads per receive.
inline constexpr size_t kMaxDatagramPayload = 35000;
inline constexpr size_t kMaxReceiveSize = 65534;

struct DatagramHeader {
  uint32_t group_timestamp = 0;
  uint32_t Seqnumber = 0;
  uint16_t length = 0;
  uint16_t fragment_count = 0;
  uint32_t session_ssrc = 0;
  uint32_t Sender_ID = 0;
  uint32_t Receiver_ID = 0;
  uint8_t message_code = 0;
  uint8_t datatype = 0;
};

void WriteDatagramHeader(const DatagramHeader& header, uint8_t* out);

// False for a datagram of 26 bytes or fewer, one whose length field passes
// its end, or one that carries more than 35,000 payload bytes.
bool ParseDatagramHeader(const uint8_t* datagram, size_t size, DatagramHeader& header);

// The counters of the datagram layer and the agent count 1, 2, ...,
// 4,294,967,294 and then 1 again: never 0.
inline uint32_t NextCounterValue(uint32_t value) { return value < 0xFFFFFFFEu ? value + 1 : 1; }
