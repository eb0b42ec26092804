#pragma once
// What the web page tells the client about the current login: the platform
// identity of the user, the web service to use and the terminal the user sits
// at. The certificate registration sends AgentVersion and the contract, site
// and terminal values.

#include <string>

struct LoginContext {
  std::string quarnelUid;
  std::string uniqueUid;
  std::string loginUname;
  std::string clientLoginSessionId;
  std::string clientLoginSessionToken;  // a web session token: never logged
  std::string profileTypeCode;
  std::string frontend;
  std::string videoFeaturesOptionsCode;
  std::string webserviceProtocolArg;
  std::string webserviceHostArg;
  std::string webserviceQuarnelBasePath;
  std::string siteRelayRecordersGroupId;
  std::string videoRenderingContainerStyle;
  std::string contractId;
  std::string siteIdArg;
  std::string terminalGroupId;
  std::string terminalGroupName;
  std::string terminalName;
  std::string terminalId;
  std::string emergencyFlag;
  std::string recordingFlag;
  std::string iNipData;
  std::string AgentVersion;  // the agent name, copied in at every login
};
