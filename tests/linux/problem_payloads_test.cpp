#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/execution.hpp"
#include "platform/linux/crash_handler.hpp"
#include "platform/linux/hang_watchdog.hpp"

namespace tilewick {
namespace {

TEST(CrashHandlerTest, AFatalSignalLeavesAPayloadForTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  for (const int sig : {SIGABRT, SIGSEGV}) {
    EXPECT_EXIT(
        {
          CrashHandler::install(folder);
          raise(sig);
        },
        ::testing::KilledBySignal(sig), "");
    const auto payloads = CrashHandler::collectPending(folder);
    ASSERT_EQ(payloads.size(), 1u) << sig;
    const std::string name = sig == SIGABRT ? "\"signalName\":\"SIGABRT\"" : "\"signalName\":\"SIGSEGV\"";
    EXPECT_TRUE(payloads[0].starts_with("{\"type\":\"crash\",\"signal\":")) << payloads[0];
    EXPECT_NE(payloads[0].find(name), std::string::npos) << payloads[0];
    EXPECT_NE(payloads[0].find("\"backtrace\":[\"0x"), std::string::npos) << payloads[0];
    EXPECT_TRUE(CrashHandler::collectPending(folder).empty());  // collected once
  }
}

TEST(CrashHandlerTest, NormalEndsAndLiveProcessesLeaveNothing) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::ofstream(folder + "/.crash-999999999.pending");  // ended without a crash: empty
  std::ofstream(folder + "/.crash-1.pending") << "{}";   // pid 1 is alive
  std::ofstream(folder + "/.crash-x.pending") << "{}";   // not ours
  EXPECT_TRUE(CrashHandler::collectPending(folder).empty());
  EXPECT_FALSE(std::ifstream(folder + "/.crash-999999999.pending").good());
  EXPECT_TRUE(std::ifstream(folder + "/.crash-1.pending").good());
}

TEST(HangDetectorTest, PingsThenReportsOncePerHang) {
  HangDetector detector(2'000'000'000);
  EXPECT_TRUE(detector.tick(0).sendPing);
  EXPECT_FALSE(detector.tick(1'000'000'000).hangFor);
  const auto hang = detector.tick(2'500'000'000);
  EXPECT_EQ(hang.hangFor, 2'500'000'000);
  EXPECT_FALSE(detector.tick(9'000'000'000).hangFor);  // the same hang
  detector.answered();
  EXPECT_TRUE(detector.tick(9'500'000'000).sendPing);
  EXPECT_FALSE(detector.tick(10'000'000'000).hangFor);
  EXPECT_TRUE(detector.tick(11'500'000'000).hangFor);  // a new hang
}

// Whether an answering main thread stays unreported is the detector's logic
// above; a real thread is only trusted to report a thread that never answers.
TEST(HangWatchdogTest, ABlockedMainThreadIsReportedOnce) {
  std::atomic<int> reports{0};
  std::string payload;
  std::mutex mutex;
  SerialQueue blocked("blocked");
  std::atomic<bool> release{false};
  blocked.post([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  {
    HangWatchdog watchdog(blocked, 0.05, 0.01, [&](const std::string& json) {
      std::lock_guard lock(mutex);
      payload = json;
      ++reports;
    });
    for (int i = 0; i < 3000 && reports == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  release = true;
  EXPECT_EQ(reports.load(), 1);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(payload.starts_with("{\"type\":\"hang\",\"unresponsiveSeconds\":")) << payload;
}

}  // namespace
}  // namespace tilewick
