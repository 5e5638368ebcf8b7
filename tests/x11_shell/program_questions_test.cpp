// The real program's questions on a private X server: the report's offer and
// the name prompt of a workspace open together, and each goes on as soon as
// it is answered, whichever comes first.
// Qt's headers go before Xlib's macros.
#include "x11_shell/status_notifier_host.hpp"

#include <X11/keysym.h>

#include <algorithm>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramQuestionsTest : public ProgramTest {
protected:
  // The program's question windows (all titled "Tilewick") not in `known`.
  std::vector<Window> newQuestions(const std::vector<Window> &known) {
    auto all = windowsWithTitle("Tilewick");
    std::erase_if(all, [&](Window w) {
      return std::find(known.begin(), known.end(), w) != known.end();
    });
    return all;
  }
  // The question that opens after the menu item is chosen.
  Window open(const std::string &item, const std::vector<Window> &known) {
    if (!clickMenuItem(item))
      return None;
    std::vector<Window> fresh;
    session->waitUntil([&] { return !(fresh = newQuestions(known)).empty(); },
                       15000ms);
    return fresh.size() == 1 ? fresh.front() : None;
  }
  // Return on the question: its first button.
  void answer(Window question) {
    ASSERT_TRUE(session->ensureActive(question));
    type(*session, {}, XK_Return);
  }
  bool reportSaved() {
    return session->waitUntil(
        [&] {
          return readLog().find("Diagnostics report saved") !=
                 std::string::npos;
        },
        15000ms);
  }
  bool workspaceSaved() {
    return session->waitUntil(
        [&] {
          return configText().find("\"Workspace 1\"") != std::string::npos;
        },
        15000ms);
  }

  // Both open, then answered report first or name first.
  void answerBoth(bool reportFirst) {
    startBus();
    auto host = StatusNotifierHost::start(busAddress);
    ASSERT_TRUE(host);
    startProgram();
    ASSERT_TRUE(
        session->waitUntil([&] { return !host->items().empty(); }, 15000ms));
    ASSERT_NO_FATAL_FAILURE(
        findMenuOf(host->items().front().first, host->items().front().second));

    const Window offer = open("Send Diagnostics\u2026", {});
    ASSERT_NE(offer, None) << readLog();
    const Window prompt = open("Save Current Arrangement\u2026", {offer});
    ASSERT_NE(prompt, None) << readLog();
    // Asked for again while it is up, the prompt comes to the front: no second
    // one.
    ASSERT_TRUE(clickMenuItem("Save Current Arrangement\u2026"));
    EXPECT_FALSE(session->waitUntil(
        [&] {
          return newQuestions({offer, prompt}).size() > 0;
        },
        1500ms));

    if (reportFirst) {
      ASSERT_NO_FATAL_FAILURE(answer(offer));
      EXPECT_TRUE(reportSaved()) << "with the name prompt still open";
      EXPECT_TRUE(windowTitled("Tilewick"));
      ASSERT_NO_FATAL_FAILURE(answer(prompt));
      EXPECT_TRUE(workspaceSaved());
    } else {
      ASSERT_NO_FATAL_FAILURE(answer(prompt));
      EXPECT_TRUE(workspaceSaved()) << "with the report's offer still open";
      ASSERT_NO_FATAL_FAILURE(answer(offer));
      EXPECT_TRUE(reportSaved());
    }
  }
};

TEST_F(ProgramQuestionsTest, TwoOpenQuestionsEachGoOnWhenAnsweredReportFirst) {
  answerBoth(true);
}
TEST_F(ProgramQuestionsTest, TwoOpenQuestionsEachGoOnWhenAnsweredNameFirst) {
  answerBoth(false);
}

} // namespace
} // namespace tilewick::x11test
