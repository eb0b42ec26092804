#pragma once
// The launcher as the updater runs it: its splash requests become window
// commands of the updater's dialog.

#include "updater/BaseOrvikLauncher.h"

class wxUpdaterDlg;

class wxOrvikLauncher : public BaseOrvikLauncher {
 public:
  // Set once, before the bridge starts.
  void SetDialog(wxUpdaterDlg* dialog) { dialog_ = dialog; }

  bool OpenSplashScreen() override;
  bool CloseSplashScreen() override;

 private:
  wxUpdaterDlg* dialog_ = nullptr;  // not owned
};
