/*
 * Exercises two X11 adapters against real client windows on a test session: one that reports
 * windows as they are created, and one that lists running applications. The first test opens
 * windows before and after the source and its observers exist, runs the Qt loop, and compares the
 * handles collected per process. The second gives clients different identity hints and checks
 * which application id and name each one yields. Both rely on launch order: it decides which
 * windows count as new and which list entry belongs to which client.
 */
#include <gtest/gtest.h>
// Xlib's macros after gtest's headers.
#include "harness/qt_loop.hpp"
#include "harness/session_fixture.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_window_creation_source.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tilewick::x11test {
namespace {

class CreationSourceTest : public SessionTest {
 protected:
  void SetUp() override {
    qtApp();
    SessionTest::SetUp();
  }
  // Built with the fixture and destroyed after the test body, so it outlives the source that a
  // test constructs on it.
  QtMainExecutor main;
};

TEST_F(CreationSourceTest, EachNewWindowReachesItsProcesssObserversOnce) {
  using Since = WindowCreationSource::Since;
  auto before = launch();  // its windows were open before the source
  ASSERT_TRUE(before);
  X11WindowCreationSource source(main);
  auto a = launch();
  auto b = launch();
  ASSERT_TRUE(a && b);
  std::vector<uint64_t> seenBefore, seenA, seenB, seenAgain;
  auto idBefore = source.observe(before->pid(), Since::launch, [&](WindowHandle h) { seenBefore.push_back(h.raw); });
  // The window that made the process known came before the observer asked for
  // the windows since its launch.
  auto idA = source.observe(a->pid(), Since::launch, [&](WindowHandle h) { seenA.push_back(h.raw); });
  // A rule made later wants only newer windows.
  auto idB = source.observe(b->pid(), Since::subscription, [&](WindowHandle h) { seenB.push_back(h.raw); });
  ASSERT_TRUE(idBefore && idA && idB);
  EXPECT_TRUE(runLoopUntil([&] { return !seenA.empty(); }));
  EXPECT_EQ(seenA, std::vector<uint64_t>{a->window()});
  auto second = a->openAnother();
  auto ofB = b->openAnother();
  ASSERT_TRUE(second && ofB);
  // Waits for both clients, since their windows may arrive in either order. Comparing whole
  // vectors then also catches duplicates and, for the second client, its first window, which
  // predates the subscription.
  EXPECT_TRUE(runLoopUntil([&] { return seenA.size() == 2 && !seenB.empty(); }));
  EXPECT_EQ(seenA, (std::vector<uint64_t>{a->window(), *second}));
  EXPECT_EQ(seenB, std::vector<uint64_t>{*ofB});
  EXPECT_TRUE(seenBefore.empty());

  // Delivered once: another observer since the launch finds nothing left.
  auto again = source.observe(a->pid(), Since::launch, [&](WindowHandle h) { seenAgain.push_back(h.raw); });
  ASSERT_TRUE(again);
  source.remove(*again);
  source.remove(*idB);
  source.remove(*idA);
  ASSERT_TRUE(a->openAnother());
  ASSERT_TRUE(b->openAnother());
  // An absent delivery gives no condition to wait for, so the loop runs for a fixed time in which
  // a late one could still arrive.
  runLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(seenA.size(), 2u);
  EXPECT_EQ(seenB.size(), 1u);
  EXPECT_TRUE(seenAgain.empty());
}

TEST_F(CreationSourceTest, RunningApplicationsFromTheClientList) {
  // A private data folder with one application entry.
  auto data = std::filesystem::temp_directory_path() / ("tilewick-apps-" + std::to_string(getpid()));
  std::filesystem::create_directories(data / "applications");
  std::ofstream(data / "applications" / "probe-editor.desktop")
      << "[Desktop Entry]\nType=Application\nName=Probe Editor\nStartupWMClass=ProbeEdit\nExec=true\n";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // This folder is not created, so entries installed on the machine cannot match a client and
  // change the expected names.
  setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);

  // Only ProbeEdit has a desktop entry, so the other two are expected to be named after their
  // window class.
  struct Case {
    std::string wmClass, gtkAppId, appId, name;
  } cases[] = {
      {"Gedit", "org.example.Editor", "org.example.Editor", "Gedit"},  // the GTK id wins
      {"ProbeEdit", "", "probe-editor", "Probe Editor"},              // the entry's StartupWMClass
      {"Unlisted", "", "unlisted", "Unlisted"},                        // the class, lower case
  };
  std::vector<std::unique_ptr<TestClient>> clients;
  for (const auto& c : cases) {
    ClientOptions o;
    o.wmClass = c.wmClass;
    o.gtkAppId = c.gtkAppId;
    clients.push_back(launch(o));
    ASSERT_TRUE(clients.back());
  }
  X11Applications apps;
  auto running = apps.running();
  // Stops on a mismatch, because the loop below indexes three lists in step.
  ASSERT_EQ(running.size(), std::size(cases));
  for (size_t i = 0; i < running.size(); ++i) {
    SCOPED_TRACE(cases[i].wmClass);
    EXPECT_EQ(running[i].pid, clients[i]->pid());
    EXPECT_EQ(running[i].appId, cases[i].appId);
    EXPECT_EQ(running[i].name, cases[i].name);
    EXPECT_TRUE(running[i].regular);
  }
  EXPECT_EQ(apps.byPid(clients[1]->pid()), running[1]);
  EXPECT_FALSE(apps.byPid(999999));
  // The newest client becomes frontmost only after some delay. The result is not used here: the
  // assertions below report a timeout.
  session->waitUntil([&] {
    auto front = apps.frontmost();
    return front && front->pid == clients.back()->pid();
  });
  ASSERT_TRUE(apps.frontmost());
  EXPECT_EQ(apps.frontmost()->pid, clients.back()->pid());
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace tilewick::x11test
