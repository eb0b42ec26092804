#pragma once
// One web request of the agent, run by the agent's worker pool so that the
// manager thread never waits for the web service.

#include <cstdint>
#include <memory>
#include <string>

#include "agent/ExclusiveTaskSlot.h"
#include "agent/WebSettingsSnapshot.h"
#include "agent/records/UserContactInfos.h"

class ClientCoreAgent;

enum WorkerTaskType : uint8_t {
  WTASK_HOST_REGISTRATION = 5,
  WTASK_REQUEST_USER_HOST_LIST = 6,
  WTASK_REQUEST_USER_NUMERIC_ID = 7,
  WTASK_REPORT_SESSION_INFOS = 8,
  WTASK_REPORT_SESSION_INFOS_CRITICAL = 9,
  WTASK_REPORT_LOGFILE = 10,
  WTASK_REPORT_TO_PORTAL = 11,
  WTASK_NOTIFICATION_ADMIN_INTERRUPT_KILL_TARGET = 12,
  WTASK_REPORT_TO_PORTAL_SPLIT = 13,
  WTASK_BARGE_IN_EVENT_INFO_PUSH = 14,
};

struct WorkerTaskContext {
  ClientCoreAgent* agent = nullptr;
  uint8_t type = 0;
  int32_t value1 = 0;  // type 5: the own numeric id
  int32_t value2 = 0;
  int32_t value3 = 0;
  int32_t value4 = 0;
  std::unique_ptr<UserContactInfos> user;  // type 6: the user whose hosts are asked for
  std::string report;                      // types 8 and 9: the report data
  std::string text1;  // may hold tokens or record commands: never logged
  std::string text2;
  int64_t created = 0;
  std::unique_ptr<WebSettingsSnapshot> snapshot;
  ExclusiveTaskSlot::Hold exclusive;  // type 10: the one log upload's place
};
