#include "common/net/SocketHelpers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/base/Log.h"

namespace {

constexpr int kRandomBindAttempts = 50;

}  // namespace

bool IsUnreportedNetworkError(int number) {
  return number == EAGAIN || number == EINPROGRESS || number == ECONNRESET;
}

int ReportNetworkError(const char* what, const char* detail, const char* extra, const char* logPath) {
  const int number = errno;
  ReportNetworkErrorNumber(number, what, detail, extra, logPath);
  errno = number;
  return number;
}

void ReportNetworkErrorNumber(int number, const char* what, const char* detail, const char* extra,
                              const char* logPath) {
  if (IsUnreportedNetworkError(number)) return;
  char message[256];
  const char* messageText = strerror_r(number, message, sizeof message);
  const time_t now = time(nullptr);
  char when[64];
  ctime_r(&now, when);
  if (logPath != nullptr) {
    LogToFileRaw("a+", logPath, "Network Error : %s \n %s \n %s \n Error %d: %s ", what, detail, extra, number,
                 messageText);
    LogToFileRaw("a+", logPath, "The current local time is: %s", when);
  } else {
    std::printf("Network Error : %s \n %s \n %s \n Error %d: %s ", what, detail, extra, number, messageText);
    std::printf("The current local time is: %s", when);
    std::fflush(stdout);
  }
}

int CreateUDPsocket(const char* logPath) {
  const int created = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (created < 0) return -1;
  const int on = 1;
  if (setsockopt(created, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    ReportNetworkError("CreateUDPsocket", "setsockopt SO_BROADCAST failed:", "", nullptr);
  }
  SetDSCP(created, kDatagramTypeOfService, logPath);
  return created;
}

bool SetDSCP(int socket, int value, const char* logPath) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ReportNetworkError("SetDSCP", "Setting socket QoS failed while getting socket address: ", "", logPath);
    return false;
  }
  if (address.ss_family != AF_INET) {
    ReportNetworkError("SetDSCP", "Setting socket QoS failed: Not bound to IP address", "", logPath);
    return false;
  }
  if (setsockopt(socket, IPPROTO_IP, IP_TOS, &value, sizeof value) != 0) {
    ReportNetworkError("SetDSCP", "Setting socket QoS failed: ", "", logPath);
    return false;
  }
  return true;
}

int SetReceiveBufferSize(int socket, int bytes) {
  if (setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
    ReportNetworkError("SetReceiveBufferSize", "setsockopt SO_RCVBUF failed:", "", nullptr);
  }
  int granted = 0;
  socklen_t length = sizeof granted;
  if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) return -1;
  return granted;
}

int SocketBind(int socket, uint16_t port, bool report, const char* logPath) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return port;
  if (report) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "bind() %u failed", unsigned{port});
    ReportNetworkError("SocketBind", detail, "", logPath);
  }
  return -1;
}

int SocketBind(int socket, const char* ipText, const char* logPath) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (ipText != nullptr && inet_pton(AF_INET, ipText, &address.sin_addr) != 1) return -1;
  for (int attempt = 0; attempt < kRandomBindAttempts; ++attempt) {
    address.sin_port = 0;
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) continue;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return -1;
    return ntohs(bound.sin_port);
  }
  if (logPath != nullptr) ReportNetworkError("SocketBind", "random bind failed", "", logPath);
  return -1;
}

int SocketSelect(int socket, int timeoutSeconds, const char* logPath) {
  pollfd watched{};
  watched.fd = socket;
  watched.events = POLLIN;
  const int result = poll(&watched, 1, timeoutSeconds < 0 ? -1 : timeoutSeconds * 1000);
  if (result == 0) return 0;
  if (result < 0) {
    ReportNetworkError("SocketSelect", "select  failed:", "", logPath);
    return -1;
  }
  return (watched.revents & POLLIN) != 0 ? 2 : -1;
}

int UDPreceive(int socket, uint8_t* buffer, size_t size, sockaddr_in* address, socklen_t* addressLength,
               int* error) {
  const ssize_t received = recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(address), addressLength);
  if (received < 0) {
    const int number = ReportNetworkError("UDPreceive", "UDPreceive failed:", "", nullptr);
    if (error != nullptr) *error = number;
    return -1;
  }
  return static_cast<int>(received);
}

int SendDatagramTo(int socket, const uint8_t* buffer, size_t length, const std::string& ipText, uint16_t port,
                   int* error) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  // A text that is not an address goes nowhere, never to the broadcast address.
  if (port == 0 || ipText.size() < 7 || inet_pton(AF_INET, ipText.c_str(), &destination.sin_addr) != 1) return 0;
  const ssize_t sent =
      sendto(socket, buffer, length, 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  if (sent < 0) {
    if (error != nullptr) *error = errno;
    return -1;
  }
  return static_cast<int>(sent);
}

int UDPsend(int socket, const uint8_t* buffer, size_t length, const std::string& ipText, uint16_t port, int* error,
            const char* logPath) {
  const int sent = SendDatagramTo(socket, buffer, length, ipText, port, error);
  if (sent < 0) ReportNetworkError("UDPsend", "send failed:", "", logPath);  // errno is still the send's
  return sent;
}

void CloseSocket(int socket) { close(socket); }

bool IsDottedQuadIPv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void IPv4ToString(const sockaddr_in& address, std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&address.sin_addr.s_addr);
  char formatted[16];
  std::snprintf(formatted, sizeof formatted, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  text = formatted;
}

bool getAll_IpAdresses(std::list<std::string>& addresses) {
  addresses.clear();
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    ReportNetworkError("getAll_IpAdresses ...", "getifaddrs: IPAddress not available.", "", nullptr);
    return false;
  }
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    std::string text;
    IPv4ToString(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr), text);
    if (text[0] == '0' || text.compare(0, 3, "127") == 0) continue;
    addresses.push_back(text);
  }
  freeifaddrs(interfaces);
  return true;
}
