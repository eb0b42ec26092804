#pragma once
// Test helper: a whole one-fragment signalling datagram (datatype 2) as a
// peer or a screen would send it, with `group` as both its group and its
// sequence number. The caller's test links the datagram layer.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/net/DatagramHeader.h"

inline std::vector<uint8_t> SignallingDatagram(uint8_t code, uint32_t sender, uint32_t receiver, uint32_t session,
                                               uint32_t group, const std::vector<uint8_t>& payload) {
  DatagramHeader header;
  header.group_timestamp = group;
  header.Seqnumber = group;
  header.length = static_cast<uint16_t>(payload.size());
  header.fragment_count = 1;
  header.session_ssrc = session;
  header.Sender_ID = sender;
  header.Receiver_ID = receiver;
  header.message_code = code;
  header.datatype = 2;
  std::vector<uint8_t> bytes(kDatagramHeaderSize + payload.size());
  WriteDatagramHeader(header, bytes.data());
  std::copy(payload.begin(), payload.end(), bytes.begin() + kDatagramHeaderSize);
  return bytes;
}

// A text as it travels: its bytes and its NUL.
inline std::vector<uint8_t> TextWithNul(const std::string& text) {
  return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}
