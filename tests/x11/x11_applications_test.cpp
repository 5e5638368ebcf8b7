// The applications registry and the connections under it, on a private X
// server: answers come from what the registry has heard, and a connection
// hears only what it asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
// Xlib's macros after gtest's headers.
#include "harness/session_fixture.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ApplicationsTest : public SessionTest {
 protected:
  void activate(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = session->atom("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    XSendEvent(session->display(), session->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(session->display());
  }
  bool frontmostIs(X11Applications& apps, Pid pid) {
    return session->waitUntil([&] {
      auto front = apps.frontmost();
      return front && front->pid == pid;
    });
  }
};

TEST_F(ApplicationsTest, FollowsStartsActivationsAndEnds) {
  ClientOptions chat;
  chat.wmClass = "ProbeChat";
  auto first = launch(chat);
  ASSERT_TRUE(first);
  X11Applications apps;
  ASSERT_TRUE(session->waitUntil([&] { return apps.byPid(first->pid()).has_value(); }));

  ClientOptions notes;
  notes.wmClass = "ProbeNotes";
  auto second = launch(notes);
  ASSERT_TRUE(second);
  std::optional<RunningApp> app;
  ASSERT_TRUE(session->waitUntil([&] { return (app = apps.byPid(second->pid())).has_value(); }));
  EXPECT_EQ(app->appId, "probenotes");

  auto running = apps.running();
  ASSERT_EQ(running.size(), 2u);
  EXPECT_EQ(running[0].pid, first->pid()) << "in the order the processes' windows appeared";
  EXPECT_EQ(running[0].appId, "probechat");
  EXPECT_TRUE(running[0].regular);

  activate(first->window());
  EXPECT_TRUE(frontmostIs(apps, first->pid()));

  const Pid gone = second->pid();
  second->kill();
  EXPECT_TRUE(session->waitUntil([&] {
    auto now = apps.running();
    return std::none_of(now.begin(), now.end(), [&](const RunningApp& a) { return a.pid == gone; });
  }));
}

// A class set after the window maps names the process, and so does each
// later change of it.
TEST_F(ApplicationsTest, AClassSetOrChangedAfterTheWindowMapsNamesTheProcess) {
  X11Applications apps;
  ClientOptions late;
  late.noClass = true;
  auto client = launch(late);
  ASSERT_TRUE(client);
  std::optional<RunningApp> before;
  ASSERT_TRUE(session->waitUntil([&] { return (before = apps.byPid(client->pid())).has_value(); }));
  EXPECT_EQ(before->appId, "");
  std::vector<RunningApp> renamed;
  std::mutex m;
  apps.onRenamed([&](const RunningApp& app) {
    std::lock_guard lock(m);
    renamed.push_back(app);
  });
  for (const char* name : {"ProbeLate", "ProbeRenamed"}) {
    ASSERT_TRUE(client->setClass(client->window(), name));
    EXPECT_TRUE(session->waitUntil([&] {
      auto now = apps.byPid(client->pid());
      return now && now->name == name;
    })) << name;
    EXPECT_TRUE(session->waitUntil([&] {
      std::lock_guard lock(m);
      return !renamed.empty() && renamed.back().name == name;
    })) << name;
  }
  apps.clearRenamedHandler();
  std::lock_guard lock(m);
  ASSERT_EQ(renamed.size(), 2u);  // it was not new to the registry when the handler came
  EXPECT_EQ(renamed[0].appId, "probelate");
  EXPECT_EQ(renamed[1].appId, "proberenamed");
}

// A reader never waits on the server: with the server grabbed by another
// client, any request would block until the grab ends.
TEST_F(ApplicationsTest, AnswersWhileAnotherClientHoldsTheServer) {
  ClientOptions chat;
  chat.wmClass = "ProbeChat";
  auto client = launch(chat);
  ASSERT_TRUE(client);
  X11Applications apps;
  activate(client->window());
  ASSERT_TRUE(frontmostIs(apps, client->pid()));

  XGrabServer(session->display());
  XSync(session->display(), False);
  std::atomic<bool> answered{false};
  std::optional<RunningApp> byPid, front;
  std::vector<RunningApp> running;
  std::thread reader([&] {
    byPid = apps.byPid(client->pid());
    front = apps.frontmost();
    running = apps.running();
    answered = true;
  });
  for (int i = 0; i < 500 && !answered; ++i) std::this_thread::sleep_for(10ms);
  const bool answeredDuringGrab = answered;
  XUngrabServer(session->display());
  XSync(session->display(), False);
  reader.join();

  EXPECT_TRUE(answeredDuringGrab);
  ASSERT_TRUE(byPid);
  EXPECT_EQ(byPid->appId, "probechat");
  ASSERT_TRUE(front);
  EXPECT_EQ(front->pid, client->pid());
  EXPECT_EQ(running.size(), 1u);
}

// Another client's window moving about: a connection that asked for nothing
// on it gets nothing; one that asked gets its configures until it stops asking.
TEST_F(ApplicationsTest, ConnectionsHearOnlyWhatTheyAskedFor) {
  Display* d = session->display();
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  Window w = XCreateWindow(d, session->root(), 0, 0, 50, 50, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect, &attrs);
  XMapWindow(d, w);
  XSync(d, False);

  x11::Connection quiet, listening;
  ASSERT_TRUE(quiet.ok() && listening.ok());
  listening.selectInput(static_cast<xcb_window_t>(w), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  listening.sync();
  int at = 0;
  auto moveAbout = [&] {
    for (int i = 0; i < 50; ++i, ++at) XMoveWindow(d, w, at + 1, at + 1);
    XSync(d, False);
    quiet.sync();
    listening.sync();
  };
  auto count = [](x11::Connection& c) {
    int n = 0;
    c.drainEvents([&](const xcb_generic_event_t&) { ++n; });
    return n;
  };
  moveAbout();
  EXPECT_EQ(count(quiet), 0);
  EXPECT_EQ(count(listening), 50);

  listening.clearInput(static_cast<xcb_window_t>(w));
  listening.sync();
  count(listening);
  moveAbout();
  EXPECT_EQ(count(listening), 0);
  EXPECT_EQ(count(quiet), 0);
}

}  // namespace
}  // namespace tilewick::x11test
