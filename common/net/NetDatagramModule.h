#pragma once
// Carries application messages over UDP: cuts each into datagrams with the
// 26-byte header (fragments of 1,306 payload bytes), and on the receiving side
// joins the datagrams of each message and hands it whole to the owner's
// callback, on the module's own receiver thread.
//
// The receiver thread sleeps on its socket until a datagram comes, a stop
// wakes it or, for a short-lived module, its time-out is due.
//
// A long-lived module belongs to its owner; deleting it stops the receiver and
// waits for its thread to leave before the socket is closed. A short-lived
// module, once its receiver has started, belongs to its thread: it ends after
// its time-out without received traffic and deletes itself, and nobody keeps
// a pointer to it.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "common/base/JobUnitContext.h"
#include "common/base/LogPathHolder.h"
#include "common/net/DatagramBatch.h"
#include "common/net/DatagramReassembly.h"
#include "common/net/SendFailureLog.h"
#include "common/net/SocketWaker.h"

// Receives each complete message on the receiver thread. The record lives only
// for the call; its data buffer passes to the callback's side. The result is
// ignored.
using DatagramCallback = int (*)(int unused, job_unit_context* message, void* context);

class NetDatagramModule {
 public:
  static constexpr int kNoSocket = -1;
  static constexpr int kDefaultShortLivedSeconds = 15;
  static constexpr int64_t kMaxMessageLength = 0x7FFFFFE4;
  // Datagrams taken from the socket with one system call.
  static constexpr size_t kBatchSize = 32;
  // The receive queue a long-lived module asks for: at the highest rate one
  // flooding host reaches (some 90,000 small datagrams a second) the queue
  // holds a few tenths of a second of them, so that a partner's datagrams
  // wait instead of being dropped while the receiver is busy.
  static constexpr int kFloodReceiveQueueBytes = 4 << 20;

  // Creates an unbound UDP socket unless one is given.
  explicit NetDatagramModule(const std::string& logPath, int socket = kNoSocket);
  ~NetDatagramModule();
  NetDatagramModule(const NetDatagramModule&) = delete;
  NetDatagramModule& operator=(const NetDatagramModule&) = delete;

  void SetShortLived(int seconds);
  // The log that the module writes to from now on (the owner's log rotated).
  void SetLogPath(const std::string& logPath);
  // The clock that spaces the reports of failed sends (tests move it by hand).
  void SetSendFailureClock(SendFailureLog::Clock now);
  // Tells which sources are bound peers, whose partial messages strangers'
  // never push out; called on the receiver thread, so set it before the
  // receiver starts.
  void SetBoundSourceTest(DatagramReassembler::BoundSourceTest test) {
    reassembler_.SetBoundSourceTest(std::move(test));
  }
  // Tells which messages' ends go on when their beginnings are missing;
  // called on the receiver thread, so set it before the receiver starts.
  void SetTailTest(DatagramReassembler::TailTest test) { reassembler_.SetTailTest(std::move(test)); }

  // Bind and start the receiver thread (only with a callback and a port above
  // 0): the bound port, or -1 with no thread started.
  int StartUDPReceiver(uint16_t port, DatagramCallback callback, void* context, const char* bindLogPath);
  int StartRandomPortReceiver(DatagramCallback callback, void* context);

  // Sends one message to `ipText`:`port`, in fragments when `fragment` is set,
  // numbering its datagrams from `sequence` and the message with `group` (both
  // advance). Returns the bytes that the socket accepted, headers included; 0
  // when nothing could be sent; -1 for a failed send or a refused length (below
  // 1, above kMaxMessageLength, or more fragments than the 16-bit count holds),
  // which moves no counter. Failed sends are logged a few per outage, not one
  // each (SendFailureLog).
  int64_t SendData(const uint8_t* payload, int64_t length, uint8_t messageCode, uint8_t datatype, uint32_t senderId,
                   uint32_t receiverId, uint32_t sessionId, const std::string& ipText, uint16_t port,
                   uint32_t& sequence, uint32_t& group, bool fragment);

  // The receiver wakes and leaves its loop.
  void StopReceiver();
  // Stops the receiver, waits for its thread to leave and closes the socket.
  void Close();

  bool IsRunning();
  bool SocketReady() const { return socketReady_; }
  int Port() const { return port_; }

 private:
  static void* ReceiverRoutine(void* module);
  int StartReceiverThread(int boundPort, DatagramCallback callback, void* context);
  void ReceiveLoop();
  // Milliseconds until a short-lived module's time-out is due; -1 (no limit)
  // for a long-lived one.
  int WaitLimitMs() const;
  bool EnsureSocket();
  // Receives and handles the queued datagrams, up to a batch.
  void ReceiveBatch();
  void HandleDatagram(const uint8_t* datagram, size_t size, const sockaddr_in& from);
  // A long-lived module's socket gets a queue for floods; the first grant is
  // logged.
  void SizeReceiveQueue(int descriptor);
  void ReportBrokenSocket(int descriptor, const std::string& address, uint16_t port);
  void DeliverOutput();
  void ReplaceSocket(int descriptor);
  void WaitForReceiverToLeave();

  LogPathHolder logPath_;
  DatagramBatch batch_{kBatchSize, kMaxReceiveSize};
  bool queueSizeLogged_ = false;
  pthread_mutex_t socketLock_;  // sends against socket replacement
  SendFailureLog sendFailures_;  // under socketLock_
  std::atomic<int> socket_;
  int port_ = -1;
  DatagramCallback callback_ = nullptr;
  void* context_ = nullptr;
  std::atomic<bool> running_{false};
  SocketWaker waker_;  // ends the receiver's wait at a stop
  std::atomic<bool> socketReady_{false};
  std::atomic<bool> threadActive_{false};
  std::atomic<int64_t> lastTraffic_;
  bool shortLived_ = false;
  int timeoutSeconds_ = kDefaultShortLivedSeconds;
  DatagramReassembler reassembler_;
  std::list<job_unit_context> output_;
};
