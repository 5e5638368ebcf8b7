#include <gtest/gtest.h>
// Xlib's macros after gtest's headers.
#include "harness/qt_loop.hpp"
#include "harness/session_fixture.hpp"
#include "platform/linux/x11_app_notifications.hpp"
#include "platform/linux/x11_applications.hpp"

namespace tilewick::x11test {
namespace {

class AppNotificationsTest : public SessionTest {
 protected:
  void SetUp() override {
    qtApp();
    SessionTest::SetUp();
  }
};

TEST_F(AppNotificationsTest, StartsAndQuitsOfProcessesWithWindows) {
  auto before = launch();
  ASSERT_TRUE(before);
  X11Applications apps;
  X11AppNotifications notes(apps);
  std::vector<RunningApp> started, quit;
  notes.onLaunch([&](const RunningApp& a) { started.push_back(a); });
  notes.onQuit([&](const RunningApp& a) { quit.push_back(a); });

  ClientOptions o;
  o.wmClass = "ProbeChat";
  auto client = launch(o);
  ASSERT_TRUE(client);
  ASSERT_TRUE(runLoopUntil([&] { return !started.empty(); }));
  ASSERT_EQ(started.size(), 1u);  // the process that ran before is not announced
  EXPECT_EQ(started[0].pid, client->pid());
  EXPECT_EQ(started[0].appId, "probechat");

  // A second window of the same process is no new start.
  ASSERT_TRUE(client->openAnother());
  runLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(started.size(), 1u);

  const Pid pid = client->pid();
  client->kill();
  ASSERT_TRUE(runLoopUntil([&] { return !quit.empty(); }));
  EXPECT_EQ(quit[0].pid, pid);
  EXPECT_EQ(quit[0].appId, "probechat");
  before->kill();
  ASSERT_TRUE(runLoopUntil([&] { return quit.size() == 2; }));
  EXPECT_EQ(quit[1].pid, before->pid());
}

TEST_F(AppNotificationsTest, AClassSetAfterTheWindowMapsNamesTheApplicationThen) {
  X11Applications apps;
  X11AppNotifications notes(apps);
  std::vector<RunningApp> started, named;
  notes.onLaunch([&](const RunningApp& a) { started.push_back(a); });
  notes.onIdentified([&](const RunningApp& a) { named.push_back(a); });

  ClientOptions o;
  o.noClass = true;
  auto client = launch(o);
  ASSERT_TRUE(client);
  ASSERT_TRUE(runLoopUntil([&] { return !started.empty(); }));
  EXPECT_EQ(started[0].appId, "");
  EXPECT_TRUE(named.empty());

  ASSERT_TRUE(client->setClass(client->window(), "ProbeLate"));
  ASSERT_TRUE(runLoopUntil([&] { return !named.empty(); }));
  EXPECT_EQ(named[0].pid, client->pid());
  EXPECT_EQ(named[0].appId, "probelate");
  EXPECT_EQ(named[0].name, "ProbeLate");
  // The same names again are no news.
  ASSERT_TRUE(client->setClass(client->window(), "ProbeLate"));
  runLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(named.size(), 1u);
  EXPECT_EQ(started.size(), 1u);
  // A name that changes once it is set names the application anew, each time.
  for (const char* renamed : {"ProbeRenamed", "ProbeAgain"}) {
    const size_t before = named.size();
    ASSERT_TRUE(client->setClass(client->window(), renamed));
    ASSERT_TRUE(runLoopUntil([&] { return named.size() == before + 1; })) << renamed;
    EXPECT_EQ(named.back().name, renamed);
  }
  named.resize(1);

  // A process whose first window has no class is named by a later window that has one.
  auto other = launch(o);
  ASSERT_TRUE(other);
  ASSERT_TRUE(runLoopUntil([&] { return started.size() == 2; }));
  EXPECT_EQ(started[1].appId, "");
  ASSERT_TRUE(other->openAnother("ProbeMain"));
  ASSERT_TRUE(runLoopUntil([&] { return named.size() == 2; }));
  EXPECT_EQ(named[1].pid, other->pid());
  EXPECT_EQ(named[1].appId, "probemain");
}

}  // namespace
}  // namespace tilewick::x11test
