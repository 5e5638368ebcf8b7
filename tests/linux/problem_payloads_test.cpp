#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <glib.h>
#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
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

TEST(HangDetectorTest, ABusyStretchOfAtLeastTheThresholdIsAHangOfItsWholeLength) {
  constexpr Nanos second = 1'000'000'000;
  HangDetector detector(2 * second);
  EXPECT_FALSE(detector.waiting(0)) << "nothing measured before the loop first came back";
  detector.working(1 * second);
  EXPECT_FALSE(detector.waiting(2 * second + second / 2)) << "busy for 1.5 s";
  detector.working(3 * second);
  EXPECT_EQ(detector.waiting(10 * second), 7 * second) << "the whole stretch, not the threshold";
  EXPECT_FALSE(detector.waiting(11 * second)) << "reported once";
  detector.working(12 * second);
  EXPECT_EQ(detector.waiting(14 * second), 2 * second) << "exactly the threshold";
}

TEST(HangWatchdogTest, TheLoopBusyPastTheThresholdIsReportedOnceAndAWaitIsNot) {
  using namespace std::chrono_literals;
  std::atomic<int> reports{0};
  std::string payload;
  std::mutex mutex;
  SerialQueue deliveries("deliveries");
  {
    HangWatchdog watchdog(deliveries, 0.05, [&](const std::string& json) {
      std::lock_guard lock(mutex);
      payload = json;
      ++reports;
    });
    GMainContext* loop = g_main_context_default();
    // The loop waits 0.2 s for a timer: asleep, not hung.
    bool fired = false;
    g_timeout_add(
        200,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    while (!fired) g_main_context_iteration(loop, TRUE);
    // Then a task blocks it for 0.3 s.
    g_idle_add(
        [](gpointer) -> gboolean {
          std::this_thread::sleep_for(300ms);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    for (int i = 0; i < 3; ++i) g_main_context_iteration(loop, FALSE);
  }
  for (int i = 0; i < 300 && reports == 0; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(reports.load(), 1);
  std::lock_guard lock(mutex);
  ASSERT_TRUE(payload.starts_with("{\"type\":\"hang\",\"unresponsiveSeconds\":")) << payload;
  EXPECT_GE(std::stod(payload.substr(payload.find(':', 15) + 1)), 0.29) << "the whole stretch: " << payload;
}

}  // namespace
}  // namespace tilewick
