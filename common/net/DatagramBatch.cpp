#include "common/net/DatagramBatch.h"

#include <cerrno>
#include <cstdlib>

#include "common/net/SocketHelpers.h"

DatagramBatch::DatagramBatch(size_t slots, size_t slotSize)
    : slotSize_(slotSize),
      buffers_(static_cast<uint8_t*>(std::malloc(slots * slotSize))),
      vectors_(slots),
      sources_(slots),
      headers_(slots) {
  for (size_t index = 0; index < slots && buffers_; ++index) {
    vectors_[index].iov_base = buffers_.get() + index * slotSize_;
    vectors_[index].iov_len = slotSize_;
    headers_[index].msg_hdr.msg_iov = &vectors_[index];
    headers_[index].msg_hdr.msg_iovlen = 1;
    headers_[index].msg_hdr.msg_name = &sources_[index];
  }
}

int DatagramBatch::Receive(int socket, int* error) {
  if (!buffers_) return 0;
  // The kernel shortens each name length to what it wrote.
  for (mmsghdr& header : headers_) header.msg_hdr.msg_namelen = sizeof(sockaddr_in);
  const int received =
      recvmmsg(socket, headers_.data(), static_cast<unsigned int>(headers_.size()), MSG_DONTWAIT, nullptr);
  if (received >= 0) return received;
  const int number = ReportNetworkError("UDPreceive", "UDPreceive failed:", "", nullptr);
  if (number == EAGAIN || number == EWOULDBLOCK) return 0;
  if (error != nullptr) *error = number;
  return -1;
}
