#include "agent/HostList.h"

namespace {
constexpr size_t kShortestAddress = 2;
}

bool AddOrTouchHost(HostList& list, const std::string& hostType, uint32_t userNumericId, const std::string& hostMac,
                    const std::string& hostIp, uint16_t hostPort, const std::string& publicKey,
                    const std::string& fogKey, const std::string& resourcePath, uint32_t sock) {
  for (HostDataSet& entry : list) {
    if (entry.HostType == hostType && entry.HostIP == hostIp && entry.HostPort == hostPort && entry.Sock == sock) {
      entry.Touch();
      return true;
    }
  }
  if (hostPort == 0 || hostIp.size() < kShortestAddress) return false;
  HostDataSet& added = list.emplace_back(hostType, userNumericId, hostMac, hostIp, hostPort, publicKey, fogKey, sock);
  added.HttpRessourcePath = resourcePath;
  return true;
}

void RemoveHostsByEndpoint(HostList& list, const std::string& hostIp, uint16_t hostPort) {
  list.remove_if([&](const HostDataSet& entry) { return entry.HostIP == hostIp && entry.HostPort == hostPort; });
}

void ClearHostList(HostList& list) { list.clear(); }
