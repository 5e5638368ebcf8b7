// Every test of this folder sees the same time zone and locale.
#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>
#include <ctime>

namespace {

class FixedPlace : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
};

const auto* const fixedPlace = ::testing::AddGlobalTestEnvironment(new FixedPlace);

}  // namespace

// Fontconfig keeps its caches until the process ends; the leak checker ignores them.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libfontconfig.so\n";
}
