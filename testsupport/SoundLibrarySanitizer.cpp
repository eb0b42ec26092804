// The sound server's client plugins, which the sound library loads at run
// time, keep a few blocks from their own initialisers until the process
// ends. Those, and only those, are not ours to free: the full stacks (slow
// unwinding, in the test programs that open sound devices alone) let the
// suppression name them. Such programs link this object library.

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() { return "leak:snd_dlopen\n"; }
