#include "common/gui/ToolkitWithoutGl.h"

#include <cstdlib>

void KeepToolkitFromLoadingGl() {
  constexpr int kKeepTheUsersSetting = 0;
  setenv("GDK_GL", "disable", kKeepTheUsersSetting);
}
