// Opening the layout editor and applying what it hands back.
#include "tests/shell/shell_fixture.hpp"

namespace tilewick {
namespace {

using EditorTest = ShellFixture;
using Outcome = LayoutEditorModel::Outcome;

TEST_F(EditorTest, ANewLayoutGetsAFreeNameTheDisplaysGapAndTheNewSubtitle) {
  auto config = standardConfig();
  // Names are compared without regard to case: New Layout and new layout 2 are both taken, so the
  // first free one is New Layout 3.
  config.layouts.push_back(grid("New Layout", quire::GridSpec::evenColumns(2)));
  config.layouts.push_back(grid("new layout 2", quire::GridSpec::evenColumns(2)));
  // layouts[0] is the one Built-in shows, so its gap of 12 is what the new layout starts with.
  config.layouts[0].gap = 12;
  writeConfig(config);
  launch();
  delegate->openEditor(0, true);
  ASSERT_TRUE(frontEnd.editor);
  EXPECT_EQ(frontEnd.editor->layout.name, "New Layout 3");
  EXPECT_EQ(frontEnd.editor->layout.gap, 12);
  EXPECT_EQ(frontEnd.editor->subtitle, "New layout for Built-in. Save puts it on this display.");
  EXPECT_FALSE(frontEnd.editor->canDelete);
  EXPECT_TRUE(frontEnd.editor->isNew);
}

TEST_F(EditorTest, TheSubtitleCountsTheDisplaysUsingTheLayout) {
  launch();
  delegate->openEditor(1, false);
  ASSERT_TRUE(frontEnd.editor);
  EXPECT_EQ(frontEnd.editor->subtitle,
            "\u201CHalves\u201D is used on 2 displays. Save changes all of them; Save as New changes only this one.");
  EXPECT_TRUE(frontEnd.editor->canDelete);
  // Closes the editor; while it is open the second opening below would be refused.
  frontEnd.editorFinish(Outcome{Outcome::Cancel{}});
  // With External moved to another layout, Built-in is the last user of Halves and the subtitle no
  // longer warns about changing other displays.
  delegate->applyLayout(delegate->shell().store().config().layouts[1].id, 1);
  frontEnd.editor.reset();
  delegate->openEditor(0, false);
  ASSERT_TRUE(frontEnd.editor);
  EXPECT_EQ(frontEnd.editor->subtitle, "Editing \u201CHalves\u201D on Built-in.");
}

TEST_F(EditorTest, RefusedOpeningsAreSilent) {
  launch();
  for (int index : {-1, 2}) delegate->openEditor(index, false);
  EXPECT_FALSE(frontEnd.editor);
  frontEnd.screenExists = false;
  delegate->openEditor(0, false);
  // An opening that fails for want of a screen must not leave the editor marked as open, or the
  // next one would be refused.
  EXPECT_FALSE(delegate->shell().editorOpen());
  frontEnd.screenExists = true;
  delegate->openEditor(0, false);
  ASSERT_TRUE(delegate->shell().editorOpen());
  frontEnd.editor.reset();
  delegate->openEditor(1, false);  // one is open
  EXPECT_FALSE(frontEnd.editor);
  EXPECT_EQ(desktop.beeps(), 0);
}

TEST_F(EditorTest, OutcomesAreSavedLoggedFlashedAndTheFocusGoesBack) {
  struct Case {
    const char* name;
    std::function<Outcome(const quire::AppConfig&)> outcome;
    const char* logLine;  // none for cancel
    // Starts at three: saving replaces one, saving as new adds one, deleting takes one away and
    // leaves External on Thirds.
    size_t layouts;
    const char* externalShows;
  };
  const Case cases[] = {
      {"save",
       [](const quire::AppConfig& c) {
         // The copy keeps its id, so saving replaces the stored layout and External shows it under
         // the new name.
         auto l = c.layouts[0];
         l.name = "Wide Halves";
         return Outcome{Outcome::Save{l}};
       },
       "Saved layout Wide Halves", 3, "Wide Halves"},
      {"save as new",
       [](const quire::AppConfig&) {
         return Outcome{Outcome::SaveAsNew{grid("Mine", quire::GridSpec::evenColumns(4))}};
       },
       "Saved new layout Mine", 4, "Mine"},
      {"delete", [](const quire::AppConfig& c) { return Outcome{Outcome::Delete{c.layouts[0].id}}; },
       "Deleted a layout", 2, "Thirds"},
      {"cancel", [](const quire::AppConfig&) { return Outcome{Outcome::Cancel{}}; }, nullptr, 3, "Halves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.reset();
    writeConfig(standardConfig());
    frontEnd.calls.clear();
    launch();
    // The terminal is in front when the editor opens, so there is an application to give the focus
    // back to.
    const auto term = addWindow(kTermPid, quire::Rect(0, 0, 300, 200), 9);
    desktop.setFrontmostApp(kTermPid);
    desktop.setFocusedWindow(kTermPid, term);
    delegate->openEditor(1, false);
    ASSERT_TRUE(delegate->shell().editorOpen());
    const auto token = SnapControllerInternals(*delegate->shell().snap()).flashToken;
    // Marks where this row's lines begin, so a line from an earlier row can't pass for one of
    // them.
    const size_t logCount = logTexts().size();
    frontEnd.editorFinish(c.outcome(delegate->shell().store().config()));
    EXPECT_FALSE(delegate->shell().editorOpen());
    EXPECT_EQ(delegate->shell().store().config().layouts.size(), c.layouts);
    EXPECT_EQ(delegate->shell().snap()->displayLayouts().at(1).name, c.externalShows);
    const auto texts = logTexts();
    const bool wasLogged = c.logLine && std::find(texts.begin() + static_cast<long>(logCount), texts.end(),
                                                  c.logLine) != texts.end();
    EXPECT_EQ(wasLogged, c.logLine != nullptr);
    // A flash goes with a change: cancel must not raise the token.
    EXPECT_EQ(SnapControllerInternals(*delegate->shell().snap()).flashToken > token, c.logLine != nullptr);
    // The focus is handed back on a later turn of the event loop: calls made while finishing are
    // cleared here, and the one looked for must come from runAll().
    desktop.clearCalls();
    runAll();
    const auto calls = desktop.callTexts();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string& t) { return t.rfind("setFrontmost", 0) == 0; }));
  }
}

}  // namespace
}  // namespace tilewick
