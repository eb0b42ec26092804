#include "client/engine/MediaQueue.h"

#include "agent/bundles/MediaBundles.h"

bool IsVideoUnit(const job_unit_context& entry) {
  return entry.datatype == kKeyFrameDatatype || entry.datatype == kOtherFrameDatatype;
}
