#pragma once
// A worker task's own copy of what a web request needs from the message
// builder: the own certificate in its forms, the login's authentication proof
// and the web-service hosts. Taken on the manager thread, the only thread that
// changes these fields, so a login change while a request runs cannot tear it.

#include <memory>
#include <string>

#include "agent/HostList.h"
#include "agent/records/UserCertificate.h"

class MsgBuilder;

struct WebSettingsSnapshot {
  std::string CertficateProof;  // Base64 of the own certificate document
  std::string certificateDocument;
  UserCertificate myCert;
  std::string AuthenticationProof;  // the login's web session tokens: never logged
  HostList webServiceHosts;
};

// Null when memory runs out.
std::unique_ptr<WebSettingsSnapshot> MakeWebSettingsSnapshot(const MsgBuilder& builder);
