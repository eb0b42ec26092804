#pragma once
// A parsed record or monitoring command of a server.

#include <cstdint>
#include <string>

// The command sub-codes.
enum RecordCommand : uint8_t {
  kStartRecording = 76,   // L
  kStopRecording = 77,    // M
  kDeleteRecording = 81,  // Q
  kReplayRecording = 82,  // R
  kStartMonitoring = 83,  // S
  kStopMonitoring = 84,   // T
  kCallBargeIn = 153,
  kCallInterruption = 190,
};

struct RecordCommandInfos {
  RecordCommandInfos();

  uint8_t command = 0;
  std::string RequestName;
  std::string UserName;
  std::string TrafficFogKey;  // never logged
  uint32_t SessionID = 0;
  std::string ServerNumID;
  std::string HostType;
  std::string IP;
  uint16_t Port = 0;
  std::string Data;  // the Base64 Data document
  int64_t receivedTime = 0;
  std::string SinkNodeType;
  std::string SinkNodeIP;
  uint16_t SinkNodePort = 0;
  std::string contractId;
  std::string siteId;
  std::string Requestor;
  std::string CloudStorageInd;
  std::string videoBackendId;
  std::string webRtcStatus;
  std::string codeName;
  std::string recBaseBucket;
  std::string recCryptoPathsFeature;
};
