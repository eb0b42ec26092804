#include "client/ui/ControlDescriptor.h"

ControlDescriptor& AddControlDescriptor(ControlDescriptorList& list, int32_t id, int32_t kind, const std::string& label,
                                        int32_t width, int32_t height, const std::string& imageName,
                                        const char* const* image, ControlCallback callback, void* context) {
  ControlDescriptor& record = list.emplace_back();
  record.id = id;
  record.kind = kind;
  record.label = label;
  record.width = width;
  record.height = height;
  record.imageName = imageName;
  record.image = image;
  record.callback = callback;
  record.context = context;
  return record;
}
