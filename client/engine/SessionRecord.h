#pragma once
// The state of the user's login and of the current call, read and written on
// the manager thread. The call flags and the statistics counters are also read
// and counted on the media threads, hence relaxed atomics.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>

#include "client/engine/RelaxedAtomic.h"

struct SessionRecord {
  enum StatisticsCounter {
    VideoCapturedCounter,      // camera frames handed to the encoder queue
    VideoEncCounter,           // frames encoded into the outgoing video batch
    VideoSourceTimeStamp,      // the audio timestamp at the last encode attempt (ms)
    VideoSourceTimeBase,       // the highest such timestamp: the frames' message number
    VideoExtraCounter,         // encode attempts skipped for want of an audio sync token
    VideoOutProdSyncerRounds,  // encode attempts
    VideoBytesSent,
    VideoMixCounter,
    VideoSoloCounter,
    AudioSentCounter,
    AudioBytesSent,
    VideoPlayedCounter,        // remote pictures posted to the window timer
    VideoBytesReceived,        // bytes of the received video units
    VideoLateCounter,          // video units dropped: receiver inactive, unit over 2 s old, or unit
                               // that came after a later unit of its sender had been decoded
    VideoDecoderErrCnt,        // video units that gave no picture
    VideoRemoteProdCounter,    // video units received while remote video is accepted
    VideoRemoteConsumCounter,
    kStatisticsCounterCount
  };

  // The engine start's values: running, logged out, counters at their first
  // numbers, activity times now.
  void ResetForStart(time_t now);

  std::atomic<int32_t> state{0};  // 1 running; -1 close requested; 0 or less shuts down
  uint8_t loggedIn = 0;
  RelaxedAtomic<uint8_t> inCall{0};
  RelaxedAtomic<uint8_t> sendVideo{0};
  RelaxedAtomic<uint8_t> acceptRemoteVideo{0};
  uint32_t optionsCode = 0;
  uint32_t userType = 0;
  uint32_t LOCAL_USER_NUMERIC_ID = 0;
  std::string LOCAL_UIDNAME;
  std::string LOCAL_FULL_NAME;
  uint16_t REMOTE_PORT = 0;
  std::string WEBSERVER_ADDR;
  std::string WEBSERVER_NAME;
  std::string WEBSERVER_PROTOCOL;
  std::string WEBSERVER_URL_FULL_AUTHORITYNAME;
  std::string WEBSERVER_QUARNEL_BASEPATH;
  std::string RELAY_SERVER_IP;
  std::string WEB_SESSION_TOKENS;
  std::list<std::string> loginFields;
  uint32_t CALL_SESSION_ID = 0;
  uint32_t datagramSequenceCounters[3] = {0, 0, 0};
  uint32_t signallingMessageCounter = 0;
  RelaxedAtomic<uint32_t> statistics[kStatisticsCounterCount];
  time_t callStartTime = 0;
  time_t lastReceiveTime = 0;
  time_t lastSendTime = 0;
  uint32_t DEST_USER_NUMERIC_ID = 0;
  std::string DEST_FULL_NAME;
  std::string DEST_UIDNAME;
  std::string REMOTE_PEER_REMOTE_IP;
  uint16_t REMOTE_PEER_PORT = 0;
  std::string finishedTag = "TERMINATION_STATUS_FINISHED";
  std::string suspendedTag = "TERMINATION_STATUS_SUSPENDED";
  int32_t bandwidthTestByteCount = 0;
};
