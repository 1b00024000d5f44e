// The leak checker's view of this test binary: fontconfig keeps its caches for the life of
// the process behind pointers the checker cannot follow, so what it holds at exit is no leak
// of ours. The web engine's script library does the same with its virtual machine's tables.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}
