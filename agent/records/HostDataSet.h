#pragma once
// One network endpoint of a user: a web server or a UDP endpoint, with the
// owner's public key and traffic key.

#include <cstdint>
#include <string>

#include "common/base/Indexable.h"

class HostDataSet : public Indexable {
 public:
  HostDataSet();
  HostDataSet(const std::string& hostType, uint32_t userNumericId, const std::string& hostMac,
              const std::string& hostIp, uint16_t hostPort, const std::string& publicKey, const std::string& fogKey,
              uint32_t sock);
  HostDataSet(const HostDataSet&) = default;
  HostDataSet& operator=(const HostDataSet&) = default;
  ~HostDataSet() override = default;

  // Host entries leave their lists by the host tables' own rules.
  bool IsExpired() override { return false; }
  void Touch() override;

  std::string HostType;  // decimal kind: 20-24 HTTP, 25-29 HTTPS web server, 30-39 UDP endpoint
  uint32_t UserNumericID = 0;
  std::string HostMAC;
  std::string HostIP;
  std::string HttpRessourcePath;
  uint16_t HostPort = 0;
  uint32_t Sock = 0;      // the transport handle through which the endpoint is reached
  std::string PublicKey;  // public-key text of the host
  std::string FogKey;     // the owner's TrafficFogKey: never logged
  int64_t lastActivity = 0;
};
