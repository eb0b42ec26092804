// Operations whose work arrives with the call and camera components. Until
// then they leave everything as it is; the places that call them are already
// where they belong.

#include "client/engine/OrvikCommon.h"
#include "common/base/Log.h"

bool OrvikCommon::IsAgentRegistered() { return agent_->IsRegistered(); }

void OrvikCommon::UpdateCallState(bool /*on*/) {}

void OrvikCommon::SendCloseSession(bool /*suspended*/) {}
