#include "updater/wxOrvikLauncher.h"

#include "common/base/Log.h"
#include "updater/wxUpdaterDlg.h"

bool wxOrvikLauncher::OpenSplashScreen() {
  LogToFile("a+", LogPath(), "Progressing splash screen open request ...");
  if (dialog_ != nullptr) dialog_->PostGuiCommand(wxUpdaterDlg::kShowFrame);
  return true;
}

bool wxOrvikLauncher::CloseSplashScreen() {
  LogToFile("a+", LogPath(), "Progressing splash screen close request ....");
  if (dialog_ != nullptr) dialog_->PostGuiCommand(wxUpdaterDlg::kHideFrame);
  return true;
}
