// The leak checker's view of this test binary: fontconfig keeps its caches for the life of
// the process behind pointers the checker cannot follow, so what it holds at exit is no leak
// of ours. The web engine's script library does the same with its virtual machine's tables,
// and what shared libraries allocate while they load (glib's first block of quarks, which it
// never frees once it outgrows it) is theirs for the process's life. So is the locale path
// the C library makes from LOCPATH as a locale compiled by a test is loaded.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:_dl_init\n"
         "leak:__argz_add_sep\n";
}
