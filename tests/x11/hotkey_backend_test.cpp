// gtest first: Xlib defines names (None) that gtest uses.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "app/snapping/hotkey_service.hpp"
#include "harness/x_session.hpp"
#include "x11/focused_client.hpp"
#include "platform/linux/x11_hotkey_backend.hpp"
#include "snapping/recording_logger.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tilewick::x11test {
namespace {

// Ctrl+Shift in the binding tables' bits: no tested window manager binds it
// with digits (icewm owns Ctrl+Alt+digits and grabs Super, jwm Alt+digits).
constexpr int kCombination = 4096 | 512;
constexpr unsigned kCombinationMask = ControlMask | ShiftMask;
const std::vector<KeySym> kCombinationKeys = {XK_Control_L, XK_Shift_L};
constexpr int kDigit1 = 18;
constexpr int kDigit2 = 19;
constexpr int kDigit3 = 20;

void typeCombination(XSession& session, const std::vector<KeySym>& modifiers, KeySym key) {
  for (KeySym m : modifiers) session.key(m, true);
  session.key(key, true);
  session.key(key, false);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) session.key(*it, false);
}

struct X11HotkeyTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    session = XSession::start({}, &error);
    ASSERT_TRUE(session) << error;
  }
  std::unique_ptr<XSession> session;
  RecordingLogger logger;
};

TEST_F(X11HotkeyTest, AGrabbedCombinationReachesTheHandlerAndNotTheFocusedClient) {
  FocusedClient other(*session);
  ASSERT_NE(other.display, nullptr) << session->log();
  ASSERT_TRUE(other.focused);
  X11HotkeyBackend backend(session->displayName());
  int ran = 0;
  auto service = std::make_unique<HotkeyService>(
      backend, logger, std::vector<HotkeyService::Binding>{{kDigit1, kCombination, [&] { ++ran; }}});
  ASSERT_EQ(service->bindings().size(), 1U) << (logger.lines.empty() ? "" : logger.lines.front().text);
  const auto pressedTimes = [&](int n) {
    return session->waitUntil([&] {
      backend.dispatchPending();
      return ran >= n;
    });
  };

  // The plain key still goes to the focused window.
  typeCombination(*session, {}, XK_1);
  EXPECT_TRUE(session->waitUntil([&] { return other.pressesOf(XK_1) == 1; }));

  typeCombination(*session, kCombinationKeys, XK_1);
  EXPECT_TRUE(pressedTimes(1));
  EXPECT_EQ(other.pressesOf(XK_1), 0);

  // With CapsLock on the combination is still ours.
  typeCombination(*session, {}, XK_Caps_Lock);
  typeCombination(*session, kCombinationKeys, XK_1);
  EXPECT_TRUE(pressedTimes(2));
  typeCombination(*session, {}, XK_Caps_Lock);
  EXPECT_EQ(other.pressesOf(XK_1), 0);

  // Released keys belong to the focused window again and run nothing.
  service->unregisterAll();
  typeCombination(*session, kCombinationKeys, XK_1);
  EXPECT_TRUE(session->waitUntil([&] { return other.pressesOf(XK_1) == 1; }));
  backend.dispatchPending();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(logger.lines.empty());
}

int lastXError = 0;
int recordXError(Display*, XErrorEvent* e) {
  lastXError = e->error_code;
  return 0;
}

TEST_F(X11HotkeyTest, ACombinationHeldByAnotherClientIsReportedAsTaken) {
  Display* d = session->display();
  const Window root = DefaultRootWindow(d);
  // The combination with 2 fully, and only the CapsLock variant of the one with 3.
  XGrabKey(d, XKeysymToKeycode(d, XK_2), kCombinationMask, root, True, GrabModeAsync, GrabModeAsync);
  XGrabKey(d, XKeysymToKeycode(d, XK_3), kCombinationMask | LockMask, root, True, GrabModeAsync, GrabModeAsync);
  XSync(d, False);

  X11HotkeyBackend backend(session->displayName());
  HotkeyService service(backend, logger,
                        {{kDigit1, kCombination, [] {}, "Ctrl+Shift+1"}, {kDigit2, kCombination, [] {}, "Ctrl+Shift+2"},
                         {kDigit3, kCombination, [] {}, "Ctrl+Shift+3"}});
  EXPECT_EQ(service.requested(), 3);
  ASSERT_EQ(service.bindings().size(), 1U);
  EXPECT_EQ(service.bindings().count(1), 1U);
  EXPECT_EQ(logger.lines,
            (std::vector<LogLine>{
                {true, "Hotkey Ctrl+Shift+2 failed to register (status 10); the desktop or another program holds it"},
                {true, "Hotkey Ctrl+Shift+3 failed to register (status 10); the desktop or another program holds it"}}));
  EXPECT_EQ(service.refused(), (std::vector<std::string>{"Ctrl+Shift+2", "Ctrl+Shift+3"}));

  // The variants of the combination with 3 that were free are free again, not held for nothing.
  XUngrabKey(d, XKeysymToKeycode(d, XK_3), kCombinationMask | LockMask, root);
  lastXError = 0;
  XErrorHandler previous = XSetErrorHandler(recordXError);
  XGrabKey(d, XKeysymToKeycode(d, XK_3), kCombinationMask, root, True, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  XSetErrorHandler(previous);
  EXPECT_EQ(lastXError, 0);
}

TEST_F(X11HotkeyTest, TheGrabFollowsItsKeyWhenTheKeyboardIsRemapped) {
  Display* d = session->display();
  X11HotkeyBackend backend(session->displayName());
  int ran = 0;
  HotkeyService service(backend, logger, {{kDigit1, kCombination, [&] { ++ran; }}});
  ASSERT_EQ(service.bindings().size(), 1U);

  // "1" moves to a key code that had no symbols.
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(d, &minCode, &maxCode);
  const KeyCode oldCode = XKeysymToKeycode(d, XK_1);
  KeyCode freeCode = 0;
  for (int code = maxCode; code >= minCode && freeCode == 0; --code) {
    if (XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0) == NoSymbol) freeCode = static_cast<KeyCode>(code);
  }
  ASSERT_NE(freeCode, 0);
  KeySym one[2] = {XK_1, XK_exclam};
  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(d, freeCode, 2, one, 1);
  XChangeKeyboardMapping(d, oldCode, 2, none, 1);
  XSync(d, False);

  // Typed on its new key until the backend has taken the grab there.
  auto typeOnNewKey = [&] {
    for (KeySym m : kCombinationKeys) session->key(m, true);
    XTestFakeKeyEvent(d, freeCode, True, CurrentTime);
    XTestFakeKeyEvent(d, freeCode, False, CurrentTime);
    for (auto it = kCombinationKeys.rbegin(); it != kCombinationKeys.rend(); ++it) session->key(*it, false);
  };
  EXPECT_TRUE(session->waitUntil([&] {
    backend.dispatchPending();
    if (ran > 0) return true;
    typeOnNewKey();
    return false;
  }));
  EXPECT_TRUE(logger.lines.empty());
}

// A person presses the modifiers one at a time, in either order; some
// managers grab a lone modifier key (icewm takes Super for its menu, and with
// it the whole keyboard when Super comes after Alt). Each order runs the
// binding once, and the plain key stays the focused window's.
TEST_F(X11HotkeyTest, ModifiersPressedOneAtATimeInAnyOrderRunTheBindingOnce) {
  FocusedClient other(*session);
  ASSERT_NE(other.display, nullptr) << session->log();
  ASSERT_TRUE(other.focused);
  X11HotkeyBackend backend(session->displayName());
  int zone = 0, workspace = 0;
  HotkeyService service(backend, logger,
                        {{kDigit1, 2048 | 256, [&] { ++zone; }}, {kDigit1, 4096 | 2048 | 256, [&] { ++workspace; }}});
  if (service.bindings().size() < 2) GTEST_SKIP() << session->windowManager() << " owns the combinations";
  struct Case {
    std::vector<KeySym> modifiers;
    int zone, workspace;
  };
  const Case cases[] = {
      {{XK_Alt_L, XK_Super_L}, 1, 0},
      {{XK_Super_L, XK_Alt_L}, 1, 0},
      {{XK_Control_L, XK_Alt_L, XK_Super_L}, 0, 1},
      {{XK_Super_L, XK_Control_L, XK_Alt_L}, 0, 1},
  };
  int zones = 0, workspaces = 0;
  for (const Case& c : cases) {
    zones += c.zone;
    workspaces += c.workspace;
    typeCombination(*session, c.modifiers, XK_1);
    EXPECT_TRUE(session->waitUntil([&] {
      backend.dispatchPending();
      return zone == zones && workspace == workspaces;
    })) << XKeysymToString(c.modifiers.front()) << " first";
  }
  // A plain key reaches the focused window after everything before it has
  // reached the backend: a binding run twice would show now.
  typeCombination(*session, {}, XK_2);
  EXPECT_TRUE(session->waitUntil([&] { return other.pressesOf(XK_2) == 1; }));
  // icewm passes the keys its own grab took on to the focused window.
  if (session->windowManager() != "icewm") {
    EXPECT_EQ(other.pressesOf(XK_1), 0);
  }
  backend.dispatchPending();
  EXPECT_EQ(zone, zones);
  EXPECT_EQ(workspace, workspaces);
}

// Whether the thread waits in poll(2), as xcb does for a reply.
bool inPoll(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  in >> number;
  return number == SYS_poll || number == SYS_ppoll;
}

// The server sends a mapping notice when input switches keyboards (XTest
// does), so a press can come while the backend re-reads the keyboard: that
// round trip takes it off the socket, and it must still be answered.
TEST_F(X11HotkeyTest, APressThatComesWhileTheKeyboardIsReReadIsAnswered) {
  Display* d = session->display();
  X11HotkeyBackend backend(session->displayName());
  std::atomic<int> ran = 0;
  HotkeyService service(backend, logger, {{kDigit1, kCombination, [&] { ++ran; }}});
  ASSERT_EQ(service.bindings().size(), 1U);

  // A notice for a key of no concern, on the backend's socket.
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(d, &minCode, &maxCode);
  KeyCode freeCode = 0;
  for (int code = maxCode; code >= minCode && freeCode == 0; --code) {
    if (XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0) == NoSymbol) freeCode = static_cast<KeyCode>(code);
  }
  ASSERT_NE(freeCode, 0);
  KeySym f20[1] = {XK_F20};
  XChangeKeyboardMapping(d, freeCode, 1, f20, 1);
  XSync(d, False);
  pollfd readable{backend.fileDescriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 5000), 1);

  // With the server held, the backend's re-read waits for its answer while the press comes.
  XGrabServer(d);
  XSync(d, False);
  std::atomic<pid_t> dispatcher = 0;
  std::thread dispatching([&] {
    dispatcher = static_cast<pid_t>(::syscall(SYS_gettid));
    backend.dispatchPending();
  });
  EXPECT_TRUE(session->waitUntil([&] { return dispatcher != 0 && inPoll(dispatcher); }, std::chrono::seconds(5)));
  typeCombination(*session, kCombinationKeys, XK_1);
  XUngrabServer(d);
  XSync(d, False);
  dispatching.join();
  // One look at the socket: nothing else would wake the backend.
  EXPECT_EQ(ran, 1);
}

TEST_F(X11HotkeyTest, AnUnreachableDisplayInstallsNothingAndRegistersNothing) {
  X11HotkeyBackend backend(":4093");
  HotkeyService service(backend, logger, {{kDigit1, kCombination, [] {}}});
  EXPECT_TRUE(service.bindings().empty());
  EXPECT_EQ(logger.lines,
            (std::vector<LogLine>{{true, "Hotkey handler couldn't be installed; no hotkeys registered"}}));
  EXPECT_EQ(backend.registerHotKey(1, kDigit1, kCombination), hotkey_status::noHandler);
}

}  // namespace
}  // namespace tilewick::x11test
