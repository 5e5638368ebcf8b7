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
