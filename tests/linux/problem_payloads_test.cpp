#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/execution.hpp"
#include "platform/linux/crash_handler.hpp"
#include "platform/linux/hang_watchdog.hpp"

namespace tilewick {
namespace {

TEST(CrashHandlerTest, AFatalSignalLeavesASymbolisablePayloadForTheNextStart) {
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
    const std::string& p = payloads[0];
    const std::string name = sig == SIGABRT ? "\"signalName\":\"SIGABRT\"" : "\"signalName\":\"SIGSEGV\"";
    EXPECT_TRUE(p.starts_with("{\"type\":\"crash\",\"signal\":")) << p;
    EXPECT_TRUE(p.ends_with("}\n")) << p.substr(p.size() - 200);
    EXPECT_NE(p.find(name), std::string::npos) << p;
    EXPECT_NE(p.find("\"backtrace\":[\"0x"), std::string::npos) << p;
    // The test program itself is among the loaded objects, with its build id
    // when the linker gave it one.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto object = p.find("{\"path\":\"" + std::string(self) + "\",\"base\":\"0x");
    ASSERT_NE(object, std::string::npos) << p;
    EXPECT_NE(p.find("\"buildId\":\""), std::string::npos) << p.substr(object, 300);
    EXPECT_TRUE(CrashHandler::collectPending(folder).empty());  // collected once
  }
}

TEST(CrashHandlerTest, EveryEndedProcessIsCollectedWhateverItsPid) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string pid = std::to_string(getpid());  // as if an earlier process had had this one's pid
  std::ofstream(folder + "/.crash-" + pid + "-0a.pending") << R"({"type":"crash","n":1})";
  std::ofstream(folder + "/.crash-" + pid + "-0b.pending") << R"({"type":"crash","n":2})";
  std::ofstream(folder + "/.crash-" + pid + ".pending") << R"({"type":"crash","n":3})";  // the older naming
  std::ofstream(folder + "/.crash-1-0c.pending");                                        // ended normally: empty
  std::ofstream(folder + "/notes.txt") << "not ours";
  // A process still running holds the lock on its file.
  std::ofstream(folder + "/.crash-1-0d.pending") << R"({"type":"crash","n":4})";
  const int live = open((folder + "/.crash-1-0d.pending").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  auto payloads = CrashHandler::collectPending(folder);
  std::sort(payloads.begin(), payloads.end());
  EXPECT_EQ(payloads, (std::vector<std::string>{R"({"type":"crash","n":1})", R"({"type":"crash","n":2})",
                                                R"({"type":"crash","n":3})"}));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".crash-1-0d.pending", "notes.txt"}));
  close(live);
}

TEST(CrashHandlerTest, ANormalEndLeavesNoPendingFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/Diagnostics";
  EXPECT_EXIT(
      {
        { const CrashHandler::Installed handler(folder); }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "made by the handler";
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(HangDetectorTest, ReportsAHangWhenItEndsWithHowLongItLasted) {
  HangDetector detector(2'000'000'000);
  EXPECT_TRUE(detector.tick(0));
  EXPECT_FALSE(detector.tick(1'000'000'000)) << "one ping at a time";
  EXPECT_FALSE(detector.answered(1'500'000'000)) << "answered within the threshold";
  EXPECT_TRUE(detector.tick(2'000'000'000));
  EXPECT_FALSE(detector.tick(9'000'000'000));
  EXPECT_EQ(detector.answered(9'700'000'000), 7'700'000'000) << "the whole hang, not the threshold";
  EXPECT_FALSE(detector.answered(9'800'000'000)) << "reported once";
  EXPECT_TRUE(detector.tick(10'000'000'000));
}

TEST(HangWatchdogTest, ABlockedMainThreadIsReportedOnceWithItsDuration) {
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
    // Blocked for at least 0.3 s, then free again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    release = true;
    for (int i = 0; i < 3000 && reports == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(reports.load(), 1);
  std::lock_guard lock(mutex);
  ASSERT_TRUE(payload.starts_with("{\"type\":\"hang\",\"unresponsiveSeconds\":")) << payload;
  EXPECT_GE(std::stod(payload.substr(payload.find(':', 15) + 1)), 0.2) << "the whole hang, not the threshold: " << payload;
}

}  // namespace
}  // namespace tilewick
