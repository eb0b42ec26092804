#pragma once
// Up to a batch of queued datagrams taken from a socket with one system call,
// each with its own bytes and source, in the order the socket queued them. A
// flood makes the call per datagram the receiver's cost; one call per batch
// lets the receiver keep pace with the queue.
//
// The batch owns one receive buffer per slot; a taken datagram stays valid
// until the next Receive.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/base/MallocBytes.h"

class DatagramBatch {
 public:
  // `slots` datagrams of at most `slotSize` bytes each (a longer one is cut).
  DatagramBatch(size_t slots, size_t slotSize);
  DatagramBatch(const DatagramBatch&) = delete;
  DatagramBatch& operator=(const DatagramBatch&) = delete;

  // False when the buffers could not be allocated: such a batch takes nothing.
  bool IsUsable() const { return static_cast<bool>(buffers_); }

  // Takes the datagrams queued on `socket` without waiting, up to the batch's
  // size: their count, 0 when none was queued, or -1 with errno in `error`
  // when the first receive failed (a failure after some datagrams shows at
  // the next call).
  int Receive(int socket, int* error);

  const uint8_t* Data(size_t index) const { return buffers_.get() + index * slotSize_; }
  size_t Size(size_t index) const { return headers_[index].msg_len; }
  const sockaddr_in& Source(size_t index) const { return sources_[index]; }

 private:
  size_t slotSize_;
  MallocBytes buffers_;
  std::vector<iovec> vectors_;
  std::vector<sockaddr_in> sources_;
  std::vector<mmsghdr> headers_;
};
