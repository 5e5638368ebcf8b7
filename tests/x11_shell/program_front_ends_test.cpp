// The real program's front ends on a private X server with openbox and a
// private session bus: a second start hands its flags and URLs over and ends,
// and the D-Bus actions are exported and move windows.
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <csignal>
#include <filesystem>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

using ProgramFrontEndsTest = ProgramTest;

TEST_F(ProgramFrontEndsTest, ASecondStartsExitStatusSaysWhatTheRunningCopyDid) {
  startBus();
  startProgram();
  ASSERT_FALSE(windowTitled("Tilewick Settings"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;   // standard error, whole
    std::string logged; // in the running copy's log; empty: nothing asked
  };
  const std::string noLayout = "tilewick://layout/Nope: There is no layout called \u201CNope\u201D.";
  const std::string noMeeting =
      "tilewick://meeting/start: Meeting mode isn't set up. Choose the workspace to arrange on calls in Settings "
      "\u203A Meeting Mode.";
  const Case cases[] = {
      {{"--open-settings"}, 0, "", ""},
      {{"tilewick://show", "--flash-zones"}, 0, "", ""},
      {{"tilewick://snap/0"}, 1, "tilewick: tilewick://snap/0: not a Tilewick URL (see tilewick --help)\n",
       "Unrecognised URL tilewick://snap/0"},
      {{"tilewick://layout/Nope"}, 1, "tilewick: " + noLayout + "\n",
       "URL command tilewick://layout/Nope did nothing: There is no layout called \u201CNope\u201D."},
      {{"tilewick://workspace/nope"}, 1,
       "tilewick: tilewick://workspace/nope: There is no workspace called \u201Cnope\u201D.\n",
       "did nothing: There is no workspace called \u201Cnope\u201D."},
      {{"tilewick://move/NoApp/1"}, 1, "tilewick: tilewick://move/NoApp/1: No open app matches \u201CNoApp\u201D.\n",
       "did nothing: No open app matches \u201CNoApp\u201D."},
      {{"--open-editor", "9"}, 1,
       "tilewick: --open-editor 9: There is no display 9; displays are numbered 0 to 0.\n",
       "Flag --open-editor 9: There is no display 9"},
      {{"--open-editor", "abc"}, 1, "tilewick: --open-editor abc: not a display number\n",
       "Flag --open-editor abc: not a display number"},
      // Each part that did nothing is named, in one line; what could be done was.
      {{"tilewick://show", "tilewick://layout/Nope", "--open-editor", "abc"}, 1,
       "tilewick: " + noLayout + "; --open-editor abc: not a display number\n", ""},
      // The caller hears why, and the user sees the alert too.
      {{"tilewick://meeting/start"}, 1, "tilewick: " + noMeeting + "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::filesystem::remove(home / "second.log");
    auto handing = run(c.args, "second.log");
    ASSERT_TRUE(handing);
    second = std::make_unique<ChildProcess>(std::move(*handing));
    EXPECT_EQ(second->waitExit(15000ms), c.status);
    EXPECT_EQ(testing::fileText(home / "second.log"), c.said);
    EXPECT_TRUE(program->running());
    if (!c.logged.empty()) {
      EXPECT_NE(readLog().find(c.logged), std::string::npos) << readLog();
    }
  }
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick Settings"); }, 15000ms));
  // The meeting command answered the caller before its alert (no meeting workspace) came up.
  EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick"); }, 15000ms));
  // Asked again while that alert is up: the caller is answered, the alert is not stacked.
  std::filesystem::remove(home / "second.log");
  auto again = run({"tilewick://meeting/start"}, "second.log");
  ASSERT_TRUE(again);
  second = std::make_unique<ChildProcess>(std::move(*again));
  EXPECT_EQ(second->waitExit(15000ms), 1);
  EXPECT_EQ(testing::fileText(home / "second.log"), "tilewick: " + noMeeting + "\n");
  session->waitUntil([&] { return windowsWithTitle("Tilewick").size() > 1; }, 1000ms);
  EXPECT_EQ(windowsWithTitle("Tilewick").size(), 1u);
}

TEST_F(ProgramFrontEndsTest, ASecondStartThatCannotHandOverSaysSoAndNeverBecomesASecondCopy) {
  startBus();
  startProgram();
  // The running copy hangs: it holds the name and answers nothing.
  ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
  auto handing = run({"--open-settings"}, "second.log");
  ASSERT_TRUE(handing);
  second = std::make_unique<ChildProcess>(std::move(*handing));
  const auto status = second->waitExit(30000ms);
  ::kill(program->pid(), SIGCONT);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(readLog().find("the running copy didn't take the request"), std::string::npos);
  EXPECT_EQ(readLog().find("Services started", readLog().find("Services started") + 1), std::string::npos);
}

TEST_F(ProgramFrontEndsTest, TheActionsAreExportedAndTheSnapActionMovesTheFocusedWindow) {
  startBus();
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_TRUE(session->ensureActive(client->window()));
  startProgram();
  const auto introspection = toolOutput({"gdbus", "introspect", "--session", "--dest", "io.tilewick.Tilewick",
                                         "--object-path", "/io/tilewick/Actions"});
  ASSERT_TRUE(introspection);
  for (const char* method : {"SnapWindowToZone", "MoveAppToZone", "ApplyLayout", "ListLayouts", "TidyWindows"})
    EXPECT_NE(introspection->find(method), std::string::npos) << method;
  ASSERT_FALSE(inRightHalf(client->window()));
  ASSERT_TRUE(toolOutput({"gdbus", "call", "--session", "--dest", "io.tilewick.Tilewick", "--object-path",
                          "/io/tilewick/Actions", "--method", "io.tilewick.Actions.SnapWindowToZone", "2"}));
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 15000ms));
}

// Qt scales the desktop, X does not: the editor must still find its screen.
TEST_F(ProgramFrontEndsTest, OnAScaledDesktopTheEditorOpensOnItsDisplay) {
  extraEnvironment = {{"QT_SCALE_FACTOR", "2"}};
  startProgram({"--open-editor", "0"});
  EXPECT_TRUE(session->waitUntil([&] { return readLog().find("Editor shown") != std::string::npos; }, 15000ms));
}

Window activeWindow(XSession& session) {
  Display* d = session.display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1) active = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return active;
}

class ProgramWithAppTest : public ProgramFrontEndsTest {
 protected:
  // A window of the app "scribble" holds the focus while the program runs.
  void startWithScribbleFocused() {
    ClientOptions options;
    options.wmClass = "scribble";
    options.title = "Scribble";
    client = launch(options);
    ASSERT_TRUE(client);
    startProgram();
    // xfwm4's focus-stealing guard may keep a new client from the focus.
    ASSERT_TRUE(session->ensureActive(client->window()));
  }
  void TearDown() override {
    client.reset();
    ProgramFrontEndsTest::TearDown();
  }
  std::unique_ptr<TestClient> client;
};

TEST_F(ProgramWithAppTest, ThePaletteHotkeyThenAnAppAndAZoneMovesThatAppsWindow) {
  startBus();
  ASSERT_NO_FATAL_FAILURE(startWithScribbleFocused());
  type(*session, {XK_Super_L, XK_Alt_L}, XK_k);
  // The palette takes the keyboard.
  ASSERT_TRUE(session->waitUntil(
      [&] { return activeWindow(*session) != None && activeWindow(*session) != client->window(); }, 15000ms));
  for (KeySym key : {XK_s, XK_c, XK_r, XK_i, XK_b, XK_b, XK_l, XK_e, XK_space, XK_2}) type(*session, {}, key);
  type(*session, {}, XK_Return);
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 15000ms));
}

TEST_F(ProgramWithAppTest, EveryStartAnswersAHotkeyPressedAsSoonAsItSaysItIsReady) {
  ClientOptions options;
  options.wmClass = "scribble";
  options.title = "Scribble";
  client = launch(options);
  ASSERT_TRUE(client);
  int answered = 0;
  for (int start = 0; start < 20; ++start) {
    ASSERT_TRUE(session->ensureActive(client->window()));
    std::filesystem::remove(home / "first.log");
    ASSERT_NO_FATAL_FAILURE(spawnProgram());
    ASSERT_TRUE(session->waitUntil([&] { return readLog().find("Hotkeys on") != std::string::npos; }, 30000ms));
    // Zones 1 and 2 in turn, so that every snap moves the window.
    type(*session, {XK_Super_L, XK_Alt_L}, start % 2 == 0 ? XK_1 : XK_2);
    if (session->waitUntil([&] { return timesLogged("via hotkey") == 1; }, 15000ms))
      ++answered;
    else
      ADD_FAILURE() << "start " << start << " did not answer:\n" << readLog();
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->waitExit(15000ms), 0);
    program.reset();
  }
  EXPECT_EQ(answered, 20);
}

TEST_F(ProgramWithAppTest, ThreeEqualHotkeySnapsOfferARuleAndAlwaysWritesIt) {
  ASSERT_NO_FATAL_FAILURE(startWithScribbleFocused());
  ASSERT_NO_FATAL_FAILURE(snapToFirstZoneByHotkey(3));
  ASSERT_TRUE(session->waitUntil([&] { return windowTitled("Always put ", true); }, 15000ms));
  EXPECT_EQ(configText().find("firstWindow"), std::string::npos);
  // "Always" is the right-hand button at the card's bottom edge.
  const auto [x, y] = rootCorner(windowWithTitle("Always put ", true));
  click(x + 340 - 16 - 24, y + 132 - 16 - 12);
  EXPECT_TRUE(session->waitUntil([&] { return configText().find("firstWindow") != std::string::npos; }, 15000ms));
  EXPECT_TRUE(session->waitUntil([&] { return !windowTitled("Always put ", true); }, 15000ms));
}

}  // namespace
}  // namespace tilewick::x11test
