#include "agent/WebSettingsSnapshot.h"

#include <new>

#include "agent/MsgBuilder.h"

std::unique_ptr<WebSettingsSnapshot> MakeWebSettingsSnapshot(const MsgBuilder& builder) {
  try {
    auto snapshot = std::make_unique<WebSettingsSnapshot>();
    snapshot->CertficateProof = builder.MyCertificateText();
    snapshot->certificateDocument = builder.MyCertificateDocument();
    snapshot->myCert = builder.MyCertificate();
    snapshot->AuthenticationProof = builder.AuthenticationProof();
    snapshot->webServiceHosts = builder.WebServiceHosts();
    return snapshot;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
