// Fontconfig keeps its caches until the process ends; Qt never frees them, so
// the leak checker is told to ignore them (and only them).
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libfontconfig.so\n";
}
