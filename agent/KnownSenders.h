#pragma once
// Who the agent knows as a sender: the endpoints where its bound peers,
// linked contacts and relays are, and the web service's hosts, known by
// address alone (their commands come from any port). The one answer that
// the receivers (which keep known senders' partial messages apart), the
// incoming list (which takes known senders' messages first) and the
// verification budget (whose known addresses do not draw on the strangers'
// share) all read.
//
// The manager thread publishes it anew at its next step when the tables
// behind it change (MarkChanged) and once a second in any case, for changes
// no one marked (an endpoint that died, a contact that went); the receiver
// threads read it between. A publication replaces the whole.

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "common/net/DatagramSource.h"

class KnownSenders {
 public:
  // Replaces what is known; true when that changed anything.
  bool Replace(std::set<DatagramSource> endpoints, std::set<std::string> serviceAddresses);

  // A datagram from this endpoint comes from a known sender.
  bool IsKnownEndpoint(const DatagramSource& source) const;
  // The address is a known sender's, at some port.
  bool IsKnownAddress(const std::string& address) const;
  // Every known sender's address.
  std::set<std::string> Addresses() const;

  // The tables behind the set changed: a publication is due at the next
  // step.
  void MarkChanged() { changed_ = true; }
  // Whether a change was marked since the last call.
  bool TakeChangeMark() { return changed_.exchange(false); }

 private:
  mutable std::mutex mutex_;
  std::set<DatagramSource> endpoints_;
  std::set<std::string> serviceAddresses_;
  std::set<std::string> addresses_;
  // Marked from any thread that changes a host list.
  std::atomic<bool> changed_{true};
};
