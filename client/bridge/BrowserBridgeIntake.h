#pragma once
// The client's side of the browser bridge: each request becomes an internal
// message for the manager thread; for the few requests that expect an answer
// from the engine, the bridge worker waits until the engine has queued its
// reply (at most about 25 s).

#include <chrono>
#include <functional>
#include <string>

#include "client/bridge/WaitingRequests.h"

class ClientCoreAgent;

// How a waiting request polls the agent's bridge reply list: at most `limit`
// periods. Within a period the wait ends as soon as the reply is filed. With
// `pause` set, each period is instead one call of it between two looks at the
// list (tests drive the wait with a clock of their own).
struct BridgeReplyPoll {
  std::chrono::milliseconds period{100};
  int limit = 250;
  std::function<void(std::chrono::milliseconds)> pause;
};

// The reply code that counts as success for a request code; 0 for the codes
// that are answered at once.
unsigned ExpectedBridgeReply(unsigned code);

// The bridge's request callback work: 0 when the request was accepted (and,
// for a waiting code, the expected reply came), else -1. The message code is the number at the
// start of the path after its first "/"; a code above 255 is refused, and so
// is a waiting code, without being posted, when `waiting` has no slot for it.
int ProcessBridgeRequest(ClientCoreAgent& agent, const std::string& logPath, const std::string& path,
                         const std::string& message, const BridgeReplyPoll& poll,
                         WaitingRequests& waiting = ProcessWaitingRequests());
