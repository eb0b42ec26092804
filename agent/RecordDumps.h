#pragma once
// Readable dumps of a host entry and of a certificate for the agent's log
// texts. Neither shows the traffic key.

#include <string>

#include "agent/records/HostDataSet.h"
#include "agent/records/UserCertificate.h"

void DumpHostInfos(const HostDataSet& host, std::string& text);
void DumpCertificate(const UserCertificate& certificate, std::string& text);
