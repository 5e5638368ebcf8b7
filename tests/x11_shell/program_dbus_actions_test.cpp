// The real program's D-Bus actions called through a private session bus, as a
// script would: each call is answered (before anything modal), an action that
// could not be done is an error that says why, and the window moves only when
// the answer says it did.
#include <fstream>

#include "x11_shell/program_fixture.hpp"
#include "tests/file_text.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramDBusActionsTest : public ProgramTest {
 protected:
  struct Reply {
    bool ok = false;
    std::string text;  // the output, or the error's name and message
  };

  // One call with gdbus, of io.tilewick.Actions unless the method names its
  // interface; none when gdbus did not end.
  std::optional<Reply> call(const std::string& method, const std::vector<std::string>& args) {
    const bool application = method.starts_with("org.freedesktop.Application.");
    std::vector<std::string> argv = {"gdbus",         "call", "--session", "--dest", "io.tilewick.Tilewick",
                                     "--object-path", application ? "/io/tilewick/Tilewick" : "/io/tilewick/Actions",
                                     "--method",      application ? method : "io.tilewick.Actions." + method, "--"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::filesystem::remove(home / "tool.log");
    auto tool = runTool(argv);
    if (!tool) return std::nullopt;
    Reply reply;
    while (auto line = tool->readLine(30000ms)) reply.text += *line + "\n";
    const auto status = tool->waitExit(30000ms);
    if (!status) return std::nullopt;
    reply.ok = *status == 0;
    if (!reply.ok) {
      reply.text = testing::fileText(home / "tool.log");
    }
    return reply;
  }

  bool inLeftHalf(Window w) {
    auto frame = session->visibleFrame(w);
    const double half = DisplayWidth(session->display(), DefaultScreen(session->display())) / 2.0;
    return frame && frame->minX() <= 20 && frame->width() >= half - 40 && frame->width() <= half;
  }
};

TEST_F(ProgramDBusActionsTest, EveryActionAnswersWhatHappenedAndOnlyThatMoves) {
  startBus();
  ClientOptions options;
  options.wmClass = "scribble";
  options.title = "Scribble";
  auto client = launch(options);
  ASSERT_TRUE(client);
  startProgram();
  ASSERT_TRUE(session->ensureActive(client->window()));

  enum class Where { right, left, neither, anywhere };
  struct Case {
    const char* method;
    std::vector<std::string> args;
    const char* error;  // the error's name; none: a plain reply
    const char* text;   // in the reply's text
    Where where;        // where the window is once the reply came
  };
  const Case cases[] = {
      {"SnapWindowToZone", {"2"}, nullptr, "()", Where::right},
      {"SnapWindowToZone", {"9"}, "io.tilewick.Error.Failed", "Zone 9 doesn't exist in Halves (2 zones).",
       Where::right},
      {"SnapWindowToZone", {"0"}, "io.tilewick.Error.BadZone", "Zone numbers start at 1.", Where::right},
      {"MoveAppToZone", {"scribble", "1"}, nullptr, "()", Where::left},
      {"MoveAppToZone", {"nothing-like-it", "2"}, "io.tilewick.Error.NotFound",
       "An open app called \u201Cnothing-like-it\u201D wasn't found. Check that the app is running", Where::left},
      // The two snaps in quick succession are one step: back to where the window started.
      {"UndoWindowMove", {}, nullptr, "()", Where::neither},
      {"RedoWindowMove", {}, nullptr, "()", Where::left},
      {"RedoWindowMove", {}, "io.tilewick.Error.Failed", "There is no window move to redo.", Where::left},
      {"TidyWindows", {"false"}, nullptr, "()", Where::left},
      {"MeetingMode", {"toggle"}, "io.tilewick.Error.Failed",
       "Meeting mode isn't set up. Choose the workspace to arrange on calls in Settings", Where::left},
      {"MeetingMode", {"sideways"}, "org.freedesktop.DBus.Error.InvalidArgs", "start, end or toggle", Where::left},
      {"RestoreWorkspace", {"Nowhere"}, "io.tilewick.Error.NotFound", "The workspace \u201CNowhere\u201D wasn't found.",
       Where::left},
      {"ShowZones", {}, nullptr, "()", Where::left},
      {"ListLayouts", {}, nullptr, "Thirds'", Where::left},
      {"ListWorkspaces", {}, nullptr, "(@as [],)", Where::left},
      {"ApplyLayout", {"Nope", "main"}, "io.tilewick.Error.NotFound", "The layout \u201CNope\u201D wasn't found.",
       Where::left},
      {"ApplyLayout", {"Thirds", "3"}, "io.tilewick.Error.Failed",
       "There is no display 3; displays are numbered 0 to 0.", Where::left},
      {"ApplyLayout", {"Thirds", "sideways"}, "org.freedesktop.DBus.Error.InvalidArgs",
       "a display number, main or underPointer", Where::left},
      // The desktop-entry actions: an unknown one did nothing, and says so.
      {"org.freedesktop.Application.ActivateAction", {"rm -rf /", "[]", "{}"}, "io.tilewick.Error.NotDone",
       "Tilewick has no action called \u201Crm -rf /\u201D; its actions are TidyWindows", Where::left},
      {"org.freedesktop.Application.ActivateAction", {"", "[]", "{}"}, "io.tilewick.Error.NotDone",
       "Tilewick has no action called \u201C\u201D", Where::left},
      {"org.freedesktop.Application.ActivateAction", {"TidyWindows", "[]", "{}"}, nullptr, "()", Where::left},
      {"ApplyLayout", {"Thirds", "0"}, nullptr, "()", Where::anywhere},
      {"ApplyLayout", {"halves", "main"}, nullptr, "()", Where::anywhere},
      {"ApplyLayout", {"Thirds", "underPointer"}, nullptr, "()", Where::anywhere},
  };
  // The layout lines logged so far: one per applied layout.
  const auto layoutsApplied = [&] { return timesLogged("notice: Layout "); };
  for (const auto& c : cases) {
    std::string shown = c.method;
    for (const auto& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    const int applied = layoutsApplied();
    const auto reply = call(c.method, c.args);
    ASSERT_TRUE(reply) << "no reply";
    EXPECT_EQ(reply->ok, c.error == nullptr) << reply->text;
    EXPECT_NE(reply->text.find(c.error ? c.error : c.text), std::string::npos) << reply->text;
    EXPECT_NE(reply->text.find(c.text), std::string::npos) << reply->text;
    if (c.where != Where::anywhere) {
      EXPECT_TRUE(session->waitUntil(
          [&] {
            const bool right = inRightHalf(client->window()), left = inLeftHalf(client->window());
            return c.where == Where::right ? right : c.where == Where::left ? left : !right && !left;
          },
          15000ms));
    }
    const bool layoutApplied = std::string(c.method) == "ApplyLayout" && !c.error;

    EXPECT_EQ(layoutsApplied(), applied + (layoutApplied ? 1 : 0));
  }
  // Until the arrangement at launch is stored, there is nothing to restore, and
  // the answer says so; then the restore is done.
  EXPECT_TRUE(session->waitUntil(
      [&] {
        const auto reply = call("RestoreWindowsForTheseDisplays", {});
        if (reply && !reply->ok) {
          EXPECT_NE(reply->text.find("No arrangement is remembered for these displays yet."), std::string::npos)
              << reply->text;
        }
        return reply && reply->ok;
      },
      15000ms));
  // Each failure was answered; none put up an alert for the caller to wait on.
  EXPECT_FALSE(windowTitled("Tilewick"));
  // The placements name who asked.
  const std::string log = readLog();
  EXPECT_NE(log.find("via D-Bus action (zone 2) on display 0"), std::string::npos) << log;
  EXPECT_NE(log.find("via undo on display 0"), std::string::npos) << log;
  EXPECT_EQ(log.find("display ?"), std::string::npos) << log;
  EXPECT_NE(log.find("Unknown desktop action rm -rf /"), std::string::npos) << log;
}

}  // namespace
}  // namespace tilewick::x11test
