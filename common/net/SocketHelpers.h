#pragma once
// Free functions over IPv4 UDP sockets: creation with options, binding to a
// fixed or a system-chosen port, waiting for input, receiving, sending,
// closing, the machine's own addresses, and failed calls reported in one
// format. Addresses travel as dotted-quad text, ports in host order.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

// The type-of-service byte of every socket: DSCP class 10 in its upper six bits.
inline constexpr int kDatagramTypeOfService = 0x28;

// Reports errno as "Network Error : <what> \n <detail> \n <extra> \n Error <n>:
// <message> " and the local time, to the log (standard output without one);
// EAGAIN, EINPROGRESS and ECONNRESET are returned without a report. Returns
// errno and leaves it as it was.
int ReportNetworkError(const char* what, const char* detail, const char* extra, const char* logPath);
// The same report for an error number taken earlier.
void ReportNetworkErrorNumber(int number, const char* what, const char* detail, const char* extra,
                              const char* logPath);
// The errors that a report leaves out: EAGAIN, EINPROGRESS and ECONNRESET.
bool IsUnreportedNetworkError(int number);

// A UDP socket with SO_BROADCAST on and the type of service set; -1 when the
// system refuses one. Option failures are reported, the socket is still given.
int CreateUDPsocket(const char* logPath);
bool SetDSCP(int socket, int value, const char* logPath);

// Asks for a receive queue of `bytes` (the system caps it at its limit,
// /proc/sys/net/core/rmem_max on Linux): the size the system then reports for
// the queue (its bookkeeping included), or -1 when it cannot be read.
int SetReceiveBufferSize(int socket, int bytes);

// Binds to `port` on all interfaces: the port, or -1 (reported when `report`).
int SocketBind(int socket, uint16_t port, bool report, const char* logPath);
// Binds to a port that the system picks on `ipText` (all interfaces when
// null), in up to 50 attempts: the port, or -1.
int SocketBind(int socket, const char* ipText, const char* logPath);

// Waits until the socket is readable: 2 when it is, 0 on time-out, -1 on
// error. A time-out of -1 waits without limit.
int SocketSelect(int socket, int timeoutSeconds, const char* logPath);

// One datagram: its byte count, or -1 with errno in `error`.
int UDPreceive(int socket, uint8_t* buffer, size_t size, sockaddr_in* address, socklen_t* addressLength,
               int* error);
// One datagram to `ipText`:`port`: the byte count, 0 when nothing was sent
// (port 0, or a destination that is not a dotted-quad IPv4 address), or -1
// with errno in `error`. SendDatagramTo leaves the failure to its caller to
// report; UDPsend reports it.
int SendDatagramTo(int socket, const uint8_t* buffer, size_t length, const std::string& ipText, uint16_t port,
                   int* error);
int UDPsend(int socket, const uint8_t* buffer, size_t length, const std::string& ipText, uint16_t port, int* error,
            const char* logPath);

// Closes once: the descriptor is released even when close reports an error.
void CloseSocket(int socket);

void IPv4ToString(const sockaddr_in& address, std::string& text);

// Whether the text is a dotted-quad IPv4 address ("10.0.0.1"), nothing else.
bool IsDottedQuadIPv4(const std::string& text);

// The machine's own IPv4 addresses: interfaces that are up, not loopback.
bool getAll_IpAdresses(std::list<std::string>& addresses);
