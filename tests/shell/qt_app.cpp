// The offscreen application and the leak-checker suppressions of the shared views' tests.
#include "tests/visuals/qt_app.cpp"  // NOLINT(bugprone-suspicious-include)
