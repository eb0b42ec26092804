#pragma once
// The agent's incoming message list: received datagrams, worker-task results,
// bridge requests and the agent's own posts, appended from any thread and
// taken whole by the manager thread's step.
//
// The manager thread can be held up for seconds (a prompt, a logoff's waits)
// while datagrams and bridge requests keep coming, so what outside input
// puts here between two takes is bounded by count and by bytes, each record
// counted at what it costs in memory (HeldRecordBytes), not by its payload
// alone: a header-only datagram costs its sender 27 bytes and the list a
// record of a few hundred. Beyond a bound, new messages of that kind are dropped, with one log
// line per burst; worker-task results and the agent's own posts always get in
// (their producers are few and bounded).
//
// The known senders (the service's hosts, relays and bound peers, whose
// addresses the manager thread hands over) have a room of their own, and their
// messages are taken ahead of strangers'. One take holds every bridge request
// and internal post, then at most kKnownPerTake of the known senders' and
// kStrangersPerTake of the strangers': a flood from any number of spoofed
// addresses fills the strangers' room only, and a command of the service's
// that comes during one waits for one slice of it, not for the whole room; a
// flood that claims a known sender's address fills the known room, and the
// page's requests still go first, each pass a slice of it. One stranger's address
// holds at most kMaxBytesPerStranger of that room: a host that floods from its
// own address leaves room for the first contact of a peer that is not bound
// yet. Bridge requests have a room of their own too: a local flooder of the
// bridge fills only that.

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "common/base/DropBurst.h"
#include "common/base/JobUnitContext.h"
#include "common/base/LockedJobList.h"
#include "common/base/LogPathHolder.h"

class IncomingMessageList {
 public:
  // A call's media, a few hundred kilobytes a second, over the 30 s that the
  // longest prompt holds the manager thread, with room to spare.
  static constexpr size_t kMaxNetworkBytes = 16u << 20;
  // A call brings a message every 30 ms from each peer (its media bundle)
  // and a few signalling ones a second: a thousand or two over those 30 s.
  // Header-only datagrams reach this count at about 5 MiB.
  static constexpr size_t kMaxNetworkRecords = 16384;
  // A relay that carries a few calls brings a few hundred messages a second,
  // ten or so a pass: a slice of 512, at a few tens of microseconds each,
  // holds a pass for tens of milliseconds at most, and a thread held for
  // 30 s catches up within a few seconds.
  static constexpr size_t kKnownPerTake = 512;
  // Strangers' messages that wait their turn cost a few tens of microseconds
  // each in a Release build (a digest, a form, a budget): one take's share of
  // them holds the manager thread for a pass of a few milliseconds. What
  // remains is taken by the next pass, which comes within 30 ms.
  static constexpr size_t kStrangersPerTake = 256;
  static constexpr size_t kMaxBytesPerStranger = kMaxNetworkBytes / 16;
  // The page sends a request or two a second, and at most 8 of them wait for
  // a reply at once: a held thread finds a few dozen, the rest is room for
  // bursts. A body may reach a megabyte (the bridge's own limit).
  static constexpr size_t kMaxBridgeRequests = 1024;
  static constexpr size_t kMaxBridgeBytes = 16u << 20;
  // What one stranger's entry in the table of their shares costs: its node
  // with the address and the count, and its buckets (up to two an entry as
  // the table grows). Each stranger's record is counted with one, so the
  // bound holds however the flood spreads its addresses.
  static size_t StrangerEntryBytes(const job_unit_context& record);

  // Drop lines go to the file that `logPath` names when they are written:
  // the owner's holder, which follows the log's rotation and outlives the
  // list.
  explicit IncomingMessageList(const LogPathHolder& logPath) : logPath_(logPath) {}
  IncomingMessageList(LogPathHolder&&) = delete;

  // Appends a copy; the list takes over the data buffer. False, with the
  // buffer freed, when the record is dropped or cannot be stored.
  bool Push(const job_unit_context& record);
  // Every bridge request and internal post, then the first kKnownPerTake of
  // the known senders' and the first kStrangersPerTake of the strangers',
  // each kind in arrival order; the caller now owns their buffers.
  std::list<job_unit_context> Take();
  // Messages from the network that the last take left for the next one.
  bool NetworkMessagesWaiting();
  // The addresses of the known senders from now on.
  void SetKnownSources(std::set<std::string> addresses);
  // Called on the producer's thread after every record taken in, so that the
  // consumer need not look for work on a timer. Set it before any producer
  // runs.
  void SetArrivalHook(std::function<void()> hook) { arrivalHook_ = std::move(hook); }
  // Runs the arrival hook for work handed to the consumer past this list.
  void SignalArrival() const {
    if (arrivalHook_) arrivalHook_();
  }

 private:
  // What the records of one kind hold, against their bounds.
  struct Room {
    Room(const char* kind, size_t recordBound, size_t byteBound)
        : what(kind), maxRecords(recordBound), maxBytes(byteBound) {}

    const char* what;  // for the log line of a drop
    size_t maxRecords;
    size_t maxBytes;
    size_t records = 0;
    size_t bytes = 0;
    DropBurst drops;

    bool Fits(size_t cost) const { return records + 1 <= maxRecords && bytes + cost <= maxBytes; }
    void Add(size_t cost);
    void Remove(size_t cost);
    void Clear() { records = bytes = 0; }
  };

  bool Store(const job_unit_context& record);
  bool StoreBounded(const job_unit_context& record);
  Room& RoomFor(const job_unit_context& record);
  LockedJobList<job_unit_context>& ListOf(const Room& room);
  // The record's cost in `room`, the stranger's table entry included.
  size_t CostIn(const Room& room, const job_unit_context& record) const;
  bool StrangerHasRoomFor(const job_unit_context& record, size_t cost) const;
  // Takes the first `count` records of `records`, out of `room`.
  std::list<job_unit_context> TakeFrom(LockedJobList<job_unit_context>& records, Room& room, size_t count);
  void ForgetStrangers(const std::list<job_unit_context>& taken);
  void ReportDrop(const Room& held, const job_unit_context& record) const;

  const LogPathHolder& logPath_;
  std::function<void()> arrivalHook_;
  // Internal posts and bridge requests.
  LockedJobList<job_unit_context> first_;
  LockedJobList<job_unit_context> knownRecords_;
  LockedJobList<job_unit_context> strangers_;
  Room known_{"messages from known senders", kMaxNetworkRecords, kMaxNetworkBytes};
  Room bridge_{"bridge requests", kMaxBridgeRequests, kMaxBridgeBytes};
  Room strangerRoom_{"messages from the network", kMaxNetworkRecords, kMaxNetworkBytes};
  // The bytes that each stranger's address holds in its room; an address
  // leaves when it holds none.
  std::unordered_map<std::string, size_t> strangerBytes_;
  // Held over a bounded record's count and store, and over a take, so that
  // the counts always match the lists.
  std::mutex roomsMutex_;
  std::set<std::string> knownSources_;
};
