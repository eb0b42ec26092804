#pragma once
// Ends the process at once with `status`. Detached threads are still running
// when the program ends, so no static or toolkit destructor may run under
// them: standard streams are flushed and the process leaves without unwinding.
[[noreturn]] void EndProcess(int status);
