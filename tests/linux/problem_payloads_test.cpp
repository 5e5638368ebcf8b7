/*
 * Checks the reports left by crashes and hangs, from the moment they are written to their
 * collection by a later start. Crash tests let a forked child die or end normally, and the parent
 * then collects pending files from the folder both share. Hang tests first check the timing and
 * classification rules with plain numbers, then run a real watchdog on the GLib default context
 * while a task blocks or burns its thread. Deliveries gathers what the watchdog hands over, and
 * pendingHang() looks at the file on disk while the hang still lasts.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <glib.h>
#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <cstring>
#include <functional>
#include <iterator>
#include <pthread.h>
#include <sched.h>

#include "platform/execution.hpp"
#include "platform/linux/crash_handler.hpp"
#include "platform/linux/hang_watchdog.hpp"
#include "linux/cpu_hog.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

TEST(CrashHandlerTest, AFatalSignalLeavesASymbolisablePayloadForTheNextStart) {
  // In the "threadsafe" style gtest runs the program again for the child, which would make a
  // temporary folder of its own; "fast" just forks, so parent and child share this one.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  for (const int sig : {SIGABRT, SIGSEGV}) {
    // The child must still die of the signal itself: a handler that wrote its report and then
    // exited would fail here.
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
    // readlink() adds no terminator. The zeroed buffer and the one byte held back provide it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto object = p.find("{\"path\":\"" + std::string(self) + "\",\"base\":\"0x");
    ASSERT_NE(object, std::string::npos) << p;
    EXPECT_NE(p.find("\"buildId\":\""), std::string::npos) << p.substr(object, 300);
    // Collecting also removes the file, so a second start doesn't report the same crash again.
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
  // An flock belongs to the open file, not to the process, so a lock taken through this descriptor
  // also holds against a second open of the same file within this test. That lets it stand in for
  // another running process.
  const int live = open((folder + "/.crash-1-0d.pending").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  auto payloads = CrashHandler::collectPending(folder);
  // Folder order is unspecified, so both lists are sorted before they are compared.
  std::sort(payloads.begin(), payloads.end());
  EXPECT_EQ(payloads, (std::vector<std::string>{R"({"type":"crash","n":1})", R"({"type":"crash","n":2})",
                                                R"({"type":"crash","n":3})"}));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  // The empty file is gone although it gave no payload, while the locked file and the file with a
  // foreign name are untouched.
  EXPECT_EQ(left, (std::vector<std::string>{".crash-1-0d.pending", "notes.txt"}));
  close(live);
}

TEST(CrashHandlerTest, ANormalEndLeavesNoPendingFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/Diagnostics";
  // The inner braces end the handler's life before _Exit, which runs no destructors; without them
  // the pending file would stay.
  EXPECT_EXIT(
      {
        { const CrashHandler::Installed handler(folder); }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "made by the handler";
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A hang report lists the loaded objects from another thread than the main
// one, which may unmap a file meanwhile (a font let go, a program ending): the
// list is still read, with no fault.
TEST(CrashHandlerTest, TheLoadedObjectsAreListedWhileAnotherThreadUnmapsFiles) {
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/mapped";
  std::ofstream(file) << std::string(4096, 'x');
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // Checked before the thread starts: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program.
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  std::thread churn([&] {
    while (!done.load()) {
      // The file is mapped for a moment in each round, so a listing can catch its entry just
      // before the mapping goes away.
      void* map = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) munmap(map, 4096);
    }
  });
  int listedWithTheFile = 0;
  for (int i = 0; i < 400; ++i) {
    // The listing may contain the file or not, depending on timing. What matters is that 400
    // listings finish without a fault.
    if (CrashHandler::loadedObjects().find(file) != std::string::npos) ++listedWithTheFile;
  }
  done.store(true);
  churn.join();
  close(fd);
  // Seen mapped at least at times: the race was run.
  EXPECT_GT(listedWithTheFile, 0);
}

TEST(HangDetectorTest, ABusyStretchOfAtLeastTheThresholdIsAHangOfItsWholeLength) {
  constexpr Nanos second = 1'000'000'000;
  // working() marks when the loop leaves its wait and waiting() when it returns to it. The stretch
  // between the two is reported when it reaches 2 s: from 3 s to 10 s gives 7 s, and from 12 s to
  // 14 s gives exactly 2 s.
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

TEST(HangStateTest, TheLargestShareOfTheMeasuredStretchNamesWhatTheMainThreadDid) {
  constexpr Nanos ms = 1'000'000;
  struct Case {
    Nanos cpu, runQueue;
    bool runnableNow;
    HangState state;
  };
  // Of one second.
  for (const Case& c : {
           Case{990 * ms, 5 * ms, true, HangState::running},
           Case{3 * ms, 2 * ms, false, HangState::blocked},    // asleep in a call
           Case{10 * ms, 980 * ms, false, HangState::starved},  // its waits all counted
           Case{10 * ms, 0, true, HangState::starved},          // waiting now, the wait not yet counted
           Case{450 * ms, 500 * ms, false, HangState::starved},
           Case{400 * ms, 100 * ms, false, HangState::blocked},
           Case{400 * ms, 100 * ms, true, HangState::starved},
           Case{600 * ms, 100 * ms, false, HangState::running},
       }) {
    // Time that is neither CPU nor run queue counts as blocked, or as waiting for a CPU when the
    // thread is runnable now. With 400 ms of CPU and 100 ms queued, the other 500 ms make it
    // blocked; if runnable, the wait becomes 600 ms and it is starved.
    EXPECT_EQ(hangState(1000 * ms, {c.cpu, c.runQueue}, c.runnableNow), c.state)
        << c.cpu << " " << c.runQueue << " " << c.runnableNow;
  }
  // With no measured stretch there are no shares to compare, whatever the thread is doing now.
  EXPECT_EQ(hangState(0, {}, true), HangState::unmeasured);
  EXPECT_EQ(hangKind(HangState::starved), ProblemKind::starvedHang);
  for (const HangState state : {HangState::running, HangState::blocked, HangState::unmeasured})
    EXPECT_EQ(hangKind(state), ProblemKind::hang) << hangStateName(state);
}

// The hang reports a watchdog delivers, as they come.
struct Deliveries {
  // Guards the reports, which the callback from deliver() adds to while a test thread counts them.
  std::mutex mutex;
  std::vector<std::pair<ProblemKind, std::string>> reports;
  // Declared last and so destroyed first, while the mutex and the list that deliveries use still
  // exist.
  SerialQueue queue{"deliveries"};

  HangWatchdog::Deliver deliver() {
    // The callback keeps a pointer to this object, which must therefore outlive the watchdog; the
    // tests declare it first.
    return [this](ProblemKind kind, const std::string& json) {
      std::lock_guard lock(mutex);
      reports.emplace_back(kind, json);
    };
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return reports.size();
  }
  bool waitFor(size_t n) {
    // Polls for up to 1000 x 10 ms, about 10 s, and returns as soon as enough reports are in.
    for (int i = 0; i < 1000 && count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return count() >= n;
  }
};

// Runs the default main context until `done`.
void iterateUntil(const std::atomic<bool>& done) {
  while (!done) g_main_context_iteration(g_main_context_default(), TRUE);
}

// Runs the task from inside the default main context on the calling thread and returns when it is
// done. To a watchdog the loop is busy for as long as the task takes.
void runOnLoop(std::function<void()> task) {
  std::atomic<bool> done{false};
  // The job lives on the heap because GLib carries it as a bare pointer; the idle callback deletes
  // it after its single run. It refers to this function's locals, which stay valid since the
  // function iterates until the job is done.
  auto* job = new std::function<void()>([&] {
    task();
    done = true;
  });
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        (*f)();
        delete f;
        return G_SOURCE_REMOVE;
      },
      job);
  iterateUntil(done);
  // Once more through the poll: the loop waits again, which ends the hang.
  g_main_context_iteration(g_main_context_default(), FALSE);
}

// The non-empty hang pending file in the folder, when there is one.
std::string pendingHang(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with(".hang-")) continue;
    // A file that exists but is still empty gives the same empty string as no file, so callers
    // that poll simply go on waiting.
    return testing::fileText(entry.path());
  }
  return {};
}

TEST(HangWatchdogTest, TheLoopBusyPastTheThresholdIsReportedOnceAndAWaitIsNot) {
  using namespace std::chrono_literals;
  QTemporaryDir dir;
  Deliveries deliveries;
  {
    // The threshold is 50 ms. Both the 200 ms timer wait and the 300 ms task are well past it, so
    // what separates them is whether the loop is waiting or working.
    HangWatchdog watchdog(deliveries.queue, 0.05, dir.path().toStdString(), deliveries.deliver());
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
    runOnLoop([] { std::this_thread::sleep_for(300ms); });
    ASSERT_TRUE(deliveries.waitFor(1));
  }
  // Leaves time for a second, unwanted report to arrive before they are counted.
  std::this_thread::sleep_for(50ms);
  std::lock_guard lock(deliveries.mutex);
  ASSERT_EQ(deliveries.reports.size(), 1u);
  const auto& [kind, payload] = deliveries.reports[0];
  EXPECT_EQ(kind, ProblemKind::hang);
  ASSERT_TRUE(payload.starts_with("{\"type\":\"hang\",\"state\":\"blocked\"")) << payload;
  const auto length = payload.find("\"unresponsiveSeconds\":");
  ASSERT_NE(length, std::string::npos) << payload;
  // 22 is the length of the key with its quotes and colon, so the number starts right there. The
  // limit is slightly below the 0.3 s the task sleeps.
  EXPECT_GE(std::stod(payload.substr(length + 22)), 0.29) << "the whole stretch: " << payload;
  EXPECT_TRUE(payload.ends_with("}\n"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path().toStdString())) << "a normal end leaves no pending file";
}

// The function names of a report's stack in the test program, as addr2line
// gives them from the loaded objects' bases.
std::vector<std::string> stackFunctionsInThisProgram(const std::string& json) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  const auto object = json.find("{\"path\":\"" + std::string(self) + "\",\"base\":\"0x");
  if (object == std::string::npos) return {};
  const auto baseAt = json.find("0x", object);
  // Skips the 7 characters before the value, so that the text passed on starts at 0x; stoull
  // accepts that prefix in base 16.
  const auto endAt = json.find("\"end\":\"0x", object) + 7;
  const uintptr_t base = std::stoull(json.substr(baseAt), nullptr, 16);
  const uintptr_t end = std::stoull(json.substr(endAt), nullptr, 16);
  const auto stackAt = json.find("\"stack\":[");
  const auto stackEnd = json.find(']', stackAt);
  std::string command = "addr2line -f -e " + std::string(self);
  bool any = false;
  for (auto at = json.find("\"0x", stackAt); at != std::string::npos && at < stackEnd; at = json.find("\"0x", at + 1)) {
    const uintptr_t address = std::stoull(json.substr(at + 1), nullptr, 16);
    // Addresses in shared libraries lie outside this range and would give wrong names when looked
    // up in the test program.
    if (address < base || address >= end) continue;
    char offset[32];
    // A return address points behind its call and may already belong to the next line or function,
    // so one is subtracted to land inside the call. The base is taken off because addr2line gets
    // offsets into the file here.
    std::snprintf(offset, sizeof offset, " 0x%lx", static_cast<unsigned long>(address - base - 1));
    command += offset;
    any = true;
  }
  std::vector<std::string> names;
  // Without addresses addr2line would read them from standard input and could wait there for ever.
  if (!any) return names;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return names;
  char line[4096];
  for (int n = 0; std::fgets(line, sizeof line, out) != nullptr; ++n) {
    if (n % 2 == 0) names.emplace_back(line, std::strcspn(line, "\n"));
  }
  pclose(out);
  return names;
}

// Kept out of line so that it has a stack frame of its own, whose name the test below searches
// for.
[[gnu::noinline]] void waitForThePipe(int fd) {
  char byte = 0;
  // A signal can interrupt the read; trying again keeps the thread blocked until a byte comes or
  // the pipe closes.
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

TEST(HangWatchdogTest, AMainThreadBlockedInACallIsReportedWithItsStackWhileHungAndCompletedAfter) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  Deliveries deliveries;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  std::string whileHung;
  {
    // Long enough that a loaded machine's wait for a CPU after the call is a small part of it.
    HangWatchdog watchdog(deliveries.queue, 1.0, folder, deliveries.deliver());
    // Ends the hang once its report is on disk.
    std::thread releaser([&] {
      // Gives up after 3000 rounds of 5 ms, at least 15 s, and writes the byte even then, so a
      // missing report fails the test and doesn't leave it stuck.
      for (int i = 0; i < 3000 && whileHung.empty(); ++i) {
        whileHung = pendingHang(folder);
        if (whileHung.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      (void)!write(pipeEnds[1], "x", 1);
    });
    runOnLoop([&] { waitForThePipe(pipeEnds[0]); });
    // The other thread fills whileHung, so the string may be read here only after this join.
    releaser.join();
    ASSERT_TRUE(deliveries.waitFor(1));
    EXPECT_TRUE(pendingHang(folder).empty()) << "delivered: no longer pending";
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  ASSERT_FALSE(whileHung.empty());
  EXPECT_NE(whileHung.find("\"state\":\"blocked\""), std::string::npos) << whileHung;
  EXPECT_TRUE(whileHung.ends_with(",\"ended\":false}\n")) << whileHung;
  const auto functions = stackFunctionsInThisProgram(whileHung);
  // Searched as a part of the name, because addr2line gives mangled C++ names when it isn't asked
  // to demangle them.
  EXPECT_NE(std::find_if(functions.begin(), functions.end(),
                         [](const std::string& name) { return name.find("waitForThePipe") != std::string::npos; }),
            functions.end())
      << whileHung;
  for (const char* member : {"\"procState\":\"S\"", "\"cpuSeconds\":", "\"waitingSeconds\":", "\"blockedSeconds\":", "\"loadAverage\":[",
                             "\"objects\":[{\"path\":\"/"})
    EXPECT_NE(whileHung.find(member), std::string::npos) << member << " in " << whileHung;

  std::lock_guard lock(deliveries.mutex);
  const auto& [kind, done] = deliveries.reports[0];
  EXPECT_EQ(kind, ProblemKind::hang);
  // The report as written at the threshold, then how the hang ended.
  const std::string head = whileHung.substr(0, whileHung.size() - std::string(",\"ended\":false}\n").size());
  // The delivered report repeats the one on disk word for word up to its tail, where "ended":false
  // is replaced by true, the full length and the figures measured until the end.
  EXPECT_TRUE(done.starts_with(head + ",\"ended\":true,\"unresponsiveSeconds\":")) << done;
  EXPECT_NE(done.find(",\"untilEnd\":{\"measuredSeconds\":"), std::string::npos) << done;
}

TEST(HangWatchdogTest, AHangOfAProcessKilledDuringItIsCollectedByTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's folder
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  EXPECT_EXIT(
      {
        SerialQueue queue("deliveries");
        HangWatchdog watchdog(queue, 0.1, folder, [](ProblemKind, const std::string&) {});
        int never[2];
        if (pipe(never) != 0) std::_Exit(1);
        // Killed as a user would, once the report is on disk.
        std::thread killer([&] {
          while (pendingHang(folder).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          // SIGKILL can't be caught and runs no destructors, so the pending file stays as it was
          // written during the hang. Nothing writes to the pipe, so the child has no other way out
          // of it.
          raise(SIGKILL);
        });
        runOnLoop([&] { waitForThePipe(never[0]); });
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const auto payloads = CrashHandler::collectPending(folder, "hang");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_TRUE(payloads[0].starts_with("{\"type\":\"hang\",\"state\":\"blocked\"")) << payloads[0];
  EXPECT_TRUE(payloads[0].ends_with(",\"ended\":false}\n")) << payloads[0];
  // Here the kind is worked out from the text of the report, as the process that measured the
  // state is gone.
  EXPECT_EQ(hangKind(payloads[0]), ProblemKind::hang);
  EXPECT_TRUE(CrashHandler::collectPending(folder, "hang").empty());
  // Without a kind, crash files are collected, so a hang must not turn up among them.
  EXPECT_TRUE(CrashHandler::collectPending(folder).empty()) << "not a crash";
}

TEST(HangWatchdogTest, AMainThreadRunnableButGivenNoCpuIsReportedAsStarvedNotAsAProblem) {
  QTemporaryDir dir;
  Deliveries deliveries;
  // The watched loop is a thread of its own, so that its scheduling is its alone.
  std::thread loop([&] {
    HangWatchdog watchdog(deliveries.queue, 0.2, dir.path().toStdString(), deliveries.deliver());
    // Pinned to one CPU beside a busy thread, at the lowest priority there is.
    CpuHog hog(sched_getcpu());
    // 0 means the calling thread, so the loop thread puts itself on the hog's CPU at idle
    // priority. The test depends on the system allowing both.
    EXPECT_TRUE(hog.starve(0));
    runOnLoop([] {
      // The end is set by the wall clock, so the loop lasts about 800 ms, four times the
      // threshold, however little CPU it gets. It makes no blocking call and thus stays runnable.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
      while (std::chrono::steady_clock::now() < until) {
      }
    });
    // Frees the CPU before the wait for the report, as this thread still runs at idle priority and
    // has to finish its own work.
    hog.stop();
    deliveries.waitFor(1);
  });
  loop.join();
  std::lock_guard lock(deliveries.mutex);
  // A wait that timed out in the thread shows up here as a wrong count.
  ASSERT_EQ(deliveries.reports.size(), 1u);
  const auto& [kind, payload] = deliveries.reports[0];
  EXPECT_EQ(kind, ProblemKind::starvedHang) << payload;
  EXPECT_NE(payload.find("\"state\":\"starved\""), std::string::npos) << payload;
  EXPECT_NE(payload.find("\"procState\":\"R\""), std::string::npos) << payload;
}

}  // namespace
}  // namespace tilewick
