#pragma once
// Ends the process at once with `status`. Detached threads are still running
// when the program ends, so no static or toolkit destructor may run under
// them: standard streams are flushed and the process leaves without unwinding.
[[noreturn]] void EndProcess(int status);

// The status an orderly end reports instead of its own when LeakSanitizer
// found a leak (the sanitizer's usual exit code in our test runs).
constexpr int kLeakFoundExitStatus = 23;

// EndProcess for an orderly shutdown. Leaving through _exit skips the leak
// check that sanitizer builds run at a normal exit, so there it runs here
// first; a leak turns `status` into kLeakFoundExitStatus. Elsewhere the same
// as EndProcess.
[[noreturn]] void EndProcessAfterLeakCheck(int status);
