#include "agent/records/HostDataSet.h"

#include "common/base/SecondsClock.h"

HostDataSet::HostDataSet() : lastActivity(NowSeconds()) {}

HostDataSet::HostDataSet(const std::string& hostType, uint32_t userNumericId, const std::string& hostMac,
                         const std::string& hostIp, uint16_t hostPort, const std::string& publicKey,
                         const std::string& fogKey, uint32_t sock)
    : HostType(hostType),
      UserNumericID(userNumericId),
      HostMAC(hostMac),
      HostIP(hostIp),
      HostPort(hostPort),
      Sock(sock),
      PublicKey(publicKey),
      FogKey(fogKey),
      lastActivity(NowSeconds()) {}

void HostDataSet::Touch() { lastActivity = NowSeconds(); }
