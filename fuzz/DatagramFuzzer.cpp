// libFuzzer target for the datagram header check and the reassembler. Input:
// a run of datagrams, each as one control byte (bits 0-1: source address,
// bit 2: source port, bits 3-4: seconds that pass before it arrives), two bytes
// of length (big-endian) and that many bytes. Every accepted header must fit
// its datagram; every delivered message must be no longer than the payload
// bytes filed so far and be readable whole; what the sender's source holds
// must stay within its bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

#include "common/net/DatagramHeader.h"
#include "common/net/DatagramReassembly.h"

namespace {
// Every byte of a delivered message is read into it, so that the sanitizer
// sees a payload shorter than its length.
volatile uint8_t g_payloadByte = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kAddresses[] = {"10.0.0.1", "10.0.0.2", "127.0.0.1", "192.168.1.9"};
  DatagramReassembler reassembler("");
  int64_t now = 1000;
  size_t payloadFiled = 0;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    const size_t length = std::min<size_t>(size - at - 3, (data[at + 1] << 8) | data[at + 2]);
    const uint8_t* datagram = data + at + 3;
    at += 3 + length;
    now += (control >> 3) & 3;

    DatagramHeader header;
    if (ParseDatagramHeader(datagram, length, header)) {
      if (length <= kDatagramHeaderSize || header.length > length - kDatagramHeaderSize ||
          header.length > kMaxDatagramPayload) {
        std::abort();
      }
      payloadFiled += header.length;
    }
    std::list<job_unit_context> delivered;
    const DatagramSource source{kAddresses[control & 3], static_cast<uint16_t>((control & 4) ? 61115 : 40000)};
    reassembler.OnDatagram(datagram, length, source.address, source.port, now, delivered);
    const PartialMessageTable& held = reassembler.Held();
    if (held.CountOfSource(source) > DatagramReassembler::kMaxPartialMessagesPerSource ||
        held.BytesOfSource(source) > DatagramReassembler::kMaxHeldBytesPerSource ||
        held.StrangerBytesOfAddress(source.address) > DatagramReassembler::kMaxHeldBytesPerAddress) {
      std::abort();
    }
    for (job_unit_context& message : delivered) {
      if (message.length > payloadFiled) std::abort();
      for (uint32_t i = 0; i < message.length; ++i) g_payloadByte = message.data_buffer[i];
      std::free(message.data_buffer);
    }
  }
  return 0;
}
