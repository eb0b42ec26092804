#pragma once
// Carries application messages over UDP: cuts each into datagrams with the
// 26-byte header (fragments of 1,306 payload bytes), and on the receiving side
// joins the datagrams of each message and hands it whole to the owner's
// callback, on the module's own receiver thread.
//
// A long-lived module belongs to its owner; deleting it stops the receiver and
// waits for its thread to leave (within one one-second wait) before the socket
// is closed. A short-lived module, once its receiver has started, belongs to
// its thread: it ends after its time-out without received traffic and deletes
// itself, and nobody keeps a pointer to it.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "common/base/JobUnitContext.h"
#include "common/net/DatagramReassembly.h"

// Receives each complete message on the receiver thread. The record lives only
// for the call; its data buffer passes to the callback's side. The result is
// ignored.
using DatagramCallback = int (*)(int unused, job_unit_context* message, void* context);

class NetDatagramModule {
 public:
  static constexpr int kNoSocket = -1;
  static constexpr int kDefaultShortLivedSeconds = 15;
  static constexpr int64_t kMaxMessageLength = 0x7FFFFFE4;

  // Creates an unbound UDP socket unless one is given.
  explicit NetDatagramModule(const std::string& logPath, int socket = kNoSocket);
  ~NetDatagramModule();
  NetDatagramModule(const NetDatagramModule&) = delete;
  NetDatagramModule& operator=(const NetDatagramModule&) = delete;

  void SetShortLived(int seconds);

  // Bind and start the receiver thread (only with a callback and a port above
  // 0): the bound port, or -1 with no thread started.
  int StartUDPReceiver(uint16_t port, DatagramCallback callback, void* context, const char* bindLogPath);
  int StartRandomPortReceiver(DatagramCallback callback, void* context);

  // Sends one message to `ipText`:`port`, in fragments when `fragment` is set,
  // numbering its datagrams from `sequence` and the message with `group` (both
  // advance). Returns the bytes that the socket accepted, headers included; 0
  // when nothing could be sent; -1 for a failed send or a refused length (below
  // 1, above kMaxMessageLength, or more fragments than the 16-bit count holds),
  // which moves no counter.
  int64_t SendData(const uint8_t* payload, int64_t length, uint8_t messageCode, uint8_t datatype, uint32_t senderId,
                   uint32_t receiverId, uint32_t sessionId, const std::string& ipText, uint16_t port,
                   uint32_t& sequence, uint32_t& group, bool fragment);

  // The receiver leaves its loop within one wait period.
  void StopReceiver() { running_ = false; }
  // Stops the receiver, waits for its thread to leave and closes the socket.
  void Close();

  bool IsRunning();
  bool SocketReady() const { return socketReady_; }
  int Port() const { return port_; }

 private:
  static void* ReceiverRoutine(void* module);
  int StartReceiverThread(int boundPort, DatagramCallback callback, void* context);
  void ReceiveLoop();
  bool EnsureSocket();
  // Receives and handles one queued datagram; false when none was waiting,
  // the receive failed or the module stopped.
  bool ReceiveOne();
  void ReportBrokenSocket(int descriptor, const std::string& address, uint16_t port);
  void DeliverOutput();
  void ReplaceSocket(int descriptor);
  void WaitForReceiverToLeave();

  std::string logPath_;
  uint8_t* receiveBuffer_;
  pthread_mutex_t socketLock_;  // sends against socket replacement
  std::atomic<int> socket_;
  int port_ = -1;
  DatagramCallback callback_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<bool> socketReady_{false};
  std::atomic<bool> threadActive_{false};
  std::atomic<int64_t> lastTraffic_;
  bool shortLived_ = false;
  int timeoutSeconds_ = kDefaultShortLivedSeconds;
  DatagramReassembler reassembler_;
  std::list<job_unit_context> output_;
};
