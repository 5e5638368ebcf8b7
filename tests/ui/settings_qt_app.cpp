// Fontconfig keeps its caches until the process ends and Qt never frees them, so
// the leak checker ignores them (and only them). Weak, so that another test file
// of this folder may give the same list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libfontconfig.so\n";
}
