#pragma once
// The lists of endpoints that the agent keeps (its own, the relay and recorder
// nodes, the web-service hosts and each peer's endpoints) and the three
// operations that every list change goes through.

#include <cstdint>
#include <list>
#include <string>

#include "agent/records/HostDataSet.h"

using HostList = std::list<HostDataSet>;

// Touches the entry with the same type, address, port and socket; otherwise
// appends a new entry stamped now. An entry with port 0 or an address shorter
// than 2 characters is never added. True when an entry was touched or added.
bool AddOrTouchHost(HostList& list, const std::string& hostType, uint32_t userNumericId, const std::string& hostMac,
                    const std::string& hostIp, uint16_t hostPort, const std::string& publicKey,
                    const std::string& fogKey, const std::string& resourcePath, uint32_t sock);

// Removes every entry with that address and port.
void RemoveHostsByEndpoint(HostList& list, const std::string& hostIp, uint16_t hostPort);

void ClearHostList(HostList& list);
