// Entry of the test programs that need a display (run under a virtual one):
// the toolkit is started once for all tests, which then build windows and run
// modal loops on this, the main, thread.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display: the toolkit could not start\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  // Like the programs themselves, end without the toolkit's teardown: its
  // libraries keep process-wide caches that are only ever released by the exit.
  std::fflush(nullptr);
  _exit(result);
}
