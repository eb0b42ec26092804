#pragma once
// Joins the datagrams of one message. Datagrams are filed by sender, source
// address and port, and session; within a session, the datagrams of one group
// that are present, taken in datagram-number order (across the counter's
// wrap), form a message once their count reaches the message's fragment count.
//
// Held state ages only when a datagram arrives: datagrams go about one to two
// seconds after their arrival, sessions 16 and senders 18 seconds after their
// last filed datagram, and a session or sender as soon as it holds nothing.
//
// Held datagrams are bounded in memory by source address and in total: to make
// room for a new one, the oldest partial messages are dropped (of the same
// address when its own bound is reached). Drops are logged once per burst.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <tuple>

#include "common/base/DropBurst.h"
#include "common/base/Indexable.h"
#include "common/base/JobUnitContext.h"
#include "common/net/HeldBytes.h"

class NetDataPack;

struct ReassemblySession {
  ReassemblySession(uint32_t id, int64_t now) : sessionID(id), lastActivity(now) {}
  ~ReassemblySession() { ClearIndexables(packs); }
  ReassemblySession(const ReassemblySession&) = delete;
  ReassemblySession& operator=(const ReassemblySession&) = delete;

  uint32_t sessionID;
  int64_t lastActivity;
  IndexableMap packs;  // NetDataPack by Seqnumber
};

struct UDPIncommingUser {
  UDPIncommingUser(uint32_t id, int64_t now) : senderID(id), lastActivity(now) {}

  uint32_t senderID;
  int64_t lastActivity;
  std::map<uint32_t, ReassemblySession> SessionList;
};

// Datagrams of one sender id from two source addresses or ports are never
// joined.
struct SenderKey {
  uint32_t senderID;
  std::string address;
  uint16_t port;
  bool operator<(const SenderKey& other) const {
    return std::tie(senderID, address, port) < std::tie(other.senderID, other.address, other.port);
  }
};

class DatagramReassembler {
 public:
  static constexpr int64_t kSessionIdleSeconds = 16;
  static constexpr int64_t kSenderIdleSeconds = 18;
  // A call's media bundle with a 640x480 key frame is some tens of kilobytes
  // (about a hundred at most) in 1,306-byte fragments, a few bundles a second,
  // and a held datagram lives one to two seconds: one source (the peer or the
  // relay that carries the call) needs a few hundred kilobytes. The bounds
  // leave several times that, for eight such sources in total.
  static constexpr size_t kMaxHeldBytesPerAddress = 2u << 20;
  static constexpr size_t kMaxHeldBytes = 16u << 20;

  explicit DatagramReassembler(const std::string& logPath) : logPath_(logPath) {}
  DatagramReassembler(const DatagramReassembler&) = delete;
  DatagramReassembler& operator=(const DatagramReassembler&) = delete;

  // Files one datagram received at `now` (seconds) from `address`:`port` and
  // appends every message that is now complete to `out`; each record's buffer
  // passes to the caller. A datagram that fails the header checks is dropped.
  void OnDatagram(const uint8_t* datagram, size_t size, const std::string& address, uint16_t port, int64_t now,
                  std::list<job_unit_context>& out);

  // The memory the held datagrams take.
  const HeldBytes& Held() const { return held_; }

 private:
  // Where the oldest partial message is held.
  struct HeldMessage {
    std::map<SenderKey, UDPIncommingUser>::iterator user;
    std::map<uint32_t, ReassemblySession>::iterator session;
    uint32_t group;
  };

  bool MakeRoom(const std::string& address, size_t bytes);
  bool FindOldestPartialMessage(const std::string* address, HeldMessage& oldest);
  void DropMessage(const HeldMessage& message);
  void ReportDrop(const std::string& address);
  bool AddSessionPacket(NetDataPack* pack);
  void ProcessUserList(std::list<job_unit_context>& out);
  void AssembleSessionPackets(ReassemblySession& session, std::list<job_unit_context>& out);

  std::string logPath_;
  int64_t now_ = 0;
  uint64_t filings_ = 0;
  DropBurst drops_;
  HeldBytes held_;  // declared before the tables, whose packs count in it
  std::map<SenderKey, UDPIncommingUser> UserList;
};
