// The sanitizer settings of both programs. The toolkit's libraries keep
// caches (fonts, type tables, themes, the accessibility bus) that they never
// free and that the programs do not own; so do the plug-ins that the client's
// sound library loads (and may unload again, so that only its loader's name is
// left in the report). The leak check that sanitizer builds run at the end of
// an orderly end passes over allocations made inside them, so that it reports
// the programs' own leaks only. Outside sanitizer builds nothing reads this.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libexpat.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libdbus-1.so\n"
         "leak:libatk-bridge-2.0.so\n"
         "leak:libatspi.so\n"
         "leak:libwx_gtk3u_core-3.2.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLdispatch.so\n"
         "leak:snd_dlopen\n";
}

// The loader's name is found only in a whole stack: the quick unwinder stops at
// the first library built without frame pointers.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
