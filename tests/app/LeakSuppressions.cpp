// The leak checker's suppressions for the GUI tests: fontconfig keeps allocations it never
// frees once Qt has read the font configuration. Built into each Qt test executable, so no
// environment has to carry them.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
