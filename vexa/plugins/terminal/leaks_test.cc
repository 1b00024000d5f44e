// The leak checker's view of this test binary: the window tests bring up the process's text
// system, whose fontconfig keeps its caches for the life of the process behind pointers the
// checker cannot follow, so what it holds at exit is no leak of ours.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
