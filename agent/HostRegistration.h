#pragma once
// The web-service requests that worker tasks send after login: the host
// registration, another user's host list, a user's numeric id and the reports.
// Each takes its identity from the task's WebSettingsSnapshot and tries the
// snapshot's web-service hosts in order. Answers are outside input: a host
// answers only for the user it was asked about.

#include <initializer_list>
#include <string>
#include <utility>

#include "agent/HostList.h"
#include "agent/MsgBuilder.h"
#include "agent/WebSettingsSnapshot.h"
#include "agent/records/UserContactInfos.h"

// Documents of the requests, root "Request" version "0.1".
void BuildUserHostInfosRegistration(const std::string& userName, const std::string& authenticationProof,
                                    const std::string& hostList, std::string& document);
void BuildUserHostInfosRequest(const std::string& requestor, const std::string& userIdText, std::string& document);
void BuildUserNumericIDRequest(const std::string& requestor, const std::string& userName, std::string& document);
// "CertficateProof" (the own certificate text) only for "UserLogfileReport".
void BuildReportRequest(const std::string& requestName, const WebSettingsSnapshot& snapshot,
                        const std::string& data, std::string& document);

// The Status and the named children of an answer's root (empty when absent).
// When the answer does not parse, the status is the whole answer, unless that
// reads "SUCCESS".
std::string ReadWebAnswer(const std::string& answer, std::initializer_list<std::pair<const char*, std::string*>> fields);

// Puts the own numeric id and traffic key into every entry, when the
// snapshot's certificate names a user and a public key.
void StampOwnHosts(const WebSettingsSnapshot& snapshot, HostList& hosts);

// Publishes the own endpoints; the relay address comes back from the service.
// `answer` holds the last transfer error or refused Status.
bool PublishMyUserHostInfos(MsgBuilder& builder, const WebSettingsSnapshot* snapshot, HostList hosts,
                            std::string& answer, std::string& relayIp, std::string& relayPortText);
// The Base64 host list of the user, from the first web-service host.
bool GetUserHostList(MsgBuilder& builder, const WebSettingsSnapshot& snapshot, const UserContactInfos& user,
                     std::string& answer);
// The numeric id of the user name, from the first web-service host; true only
// for an answer about exactly that name with a valid id.
bool RequestUserNumericID(MsgBuilder& builder, const WebSettingsSnapshot& snapshot, const std::string& userName,
                          std::string& numericIdText);

struct ReportAnswer {
  std::string answer;  // the transfer error or Status of the last failure
  std::string ContextParams;
  std::string end_time;
  std::string Data;
  std::string RecordCommand;
};
// One report; true when a host answered "SUCCESS" for the own user.
bool SendReportRequest(MsgBuilder& builder, const WebSettingsSnapshot* snapshot, const std::string& data,
                       const std::string& requestName, ReportAnswer& out);

// A report answer's Data holds two Base64 pieces separated by "|": each
// piece of 2 or more characters is decoded, a shorter or missing one gives
// an empty text.
void SplitReportData(const std::string& data, std::string& first, std::string& second);
