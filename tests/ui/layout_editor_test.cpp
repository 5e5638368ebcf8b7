/*
 * Drives a LayoutEditor through its Qt widgets with synthetic mouse and key events, then checks
 * the model, the labels and the reported outcome. The fixture owns the editor: open() builds it,
 * openShown() also shows and activates it, and the other helpers use it, so one of these must run
 * first. Saving, deleting, Esc and closing the window end in an Outcome that the editor's callback
 * appends to `outcomes`. Delayed work runs on a fake scheduler, so it happens only when a test
 * advances the time.
 */
#include "app/ui/layout_editor.hpp"

#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "app/window/log.hpp"
#include "app/window/visuals/zone_palette.hpp"
#include "platform/fake_time.hpp"
#include "tests/ui/editor_qt_app.hpp"
#include "visuals/qt_app.hpp"

namespace tilewick {
namespace {

using Outcome = LayoutEditor::Outcome;
using quire::GridSpec;
using quire::Layout;

// A 1280 × 800 display with a 30-point bar at the top: the area is 1280 × 770 at y 30.
const quire::ScreenInfo kDisplay{quire::Rect(0, 0, 1280, 800), quire::Rect(0, 0, 1280, 770), "display-1", "Test"};

class LayoutEditorTest : public ::testing::Test {
 protected:
  // The QApplication must exist before a widget is made. Log lines go to the capturing logger from
  // here on.
  void SetUp() override {
    testing::qtApp();
    installLogSink(logger);
  }
  // The editor goes first, while the beeper and scheduler it was given still exist. Then the sink
  // is taken out, so this test's logger does not collect lines from the next one.
  void TearDown() override {
    editor.reset();
    installLogSink(nullptr);
  }

  // Builds the editor without showing it. A second call replaces the first editor, which is
  // destroyed only after the new one has been constructed.
  LayoutEditor& open(Layout layout, bool canDelete = true, bool isNew = false) {
    // Copied before the move below, so that tests can compare the saved or deleted id with the one
    // opened.
    original = layout;
    editor = std::make_unique<LayoutEditor>(nullptr, kDisplay, std::move(layout), "Editing \u201cHalves\u201d on Test.",
                                            canDelete, isNew, beeper, scheduler,
                                            [this](Outcome o) { outcomes.push_back(std::move(o)); });
    return *editor;
  }
  // Two even columns with a gap of 8. The events are processed so that showing and activating have
  // taken effect before the test goes on.
  LayoutEditor& openShown() {
    open(Layout(quire::Uuid::random(), "Halves", GridSpec::evenColumns(2), 8));
    editor->show();
    editor->window().activateWindow();
    QApplication::processEvents();
    return *editor;
  }
  template <typename T>
  T* find(const char* name) {
    // Gives null when no child has both this name and this type.
    return editor->window().findChild<T*>(name);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Qt gives the buttons held after the event: a press includes its own button, a release no
    // longer does. A move is sent as a hover with nothing held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons(Qt::NoButton)
                                      : Qt::MouseButtons(button);
    // sendEvent delivers at once, so a test can check the model on the next line without running
    // the event loop.
    QMouseEvent event(type, at, editor->canvas().mapToGlobal(at), button, held, mods);
    QApplication::sendEvent(&editor->canvas(), &event);
  }
  void click(QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, mods);
  }
  // Sends the press alone, straight to the target, whichever widget has the focus.
  void key(QWidget* target, int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, mods, text);
    QApplication::sendEvent(target, &press);
  }

  std::shared_ptr<testing::CapturingLogger> logger = std::make_shared<testing::CapturingLogger>();
  testing::CountingBeeper beeper;
  FakeClock clock;
  // Built from the clock, which must therefore be declared above it.
  FakeScheduler scheduler{clock};
  std::vector<Outcome> outcomes;
  Layout original;
  // Declared last and so destroyed first, before the outcomes list its callback writes to.
  std::unique_ptr<LayoutEditor> editor;
};

TEST_F(LayoutEditorTest, PanelFollowsWhetherTheLayoutIsNewAndDeletable) {
  struct Case {
    bool canDelete;
    bool isNew;
    bool deleteShown;
    bool deleteEnabled;
    bool saveAsNewShown;
  };
  // An existing layout that may not be deleted still shows Delete, but disabled; a new one hides
  // both Delete and Save as New.
  for (const auto& c : std::vector<Case>{{true, false, true, true, true},
                                         {false, false, true, false, true},
                                         {false, true, false, false, false}}) {
    open(Layout(quire::Uuid::random(), "Halves", GridSpec::evenColumns(2), 8), c.canDelete, c.isNew);
    // The window was not shown here, so isVisible() would be false for every button. isHidden()
    // tells whether the button itself was hidden.
    EXPECT_EQ(!find<QPushButton>("deleteLayoutButton")->isHidden(), c.deleteShown);
    EXPECT_EQ(find<QPushButton>("deleteLayoutButton")->isEnabled(), c.deleteEnabled);
    EXPECT_EQ(!find<QPushButton>("saveAsNewButton")->isHidden(), c.saveAsNewShown);
  }
  EXPECT_EQ(find<QLabel>("statusLabel")->text().toStdString(), LayoutEditorModel::helpLine);
  EXPECT_EQ(find<QLabel>("gapLabel")->text(), "Gap 8");
  EXPECT_EQ(find<QLabel>("subtitleLabel")->text(), "Editing \u201cHalves\u201d on Test.");
  EXPECT_EQ(find<QLineEdit>("nameField")->text(), "Halves");
  EXPECT_FALSE(find<QLabel>("thumbnail")->pixmap().isNull());
  // A fresh editor has no edit to undo or redo, and its merge and delete buttons start disabled as
  // well.
  for (const char* name : {"undoButton", "redoButton", "mergeButton", "deleteZoneButton"}) {
    EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
  }
  // Taken from the area without the bar: 1280 / 770 is about 1.66, while the whole display would
  // give 1.6.
  EXPECT_DOUBLE_EQ(editor->aspect(), 1280.0 / 770.0);
  // The display's rectangles count y from the bottom and the canvas from the top, so the area
  // starts at 800 - (0 + 770) = 30.
  EXPECT_EQ(editor->model().canvas().area(), quire::Rect(0, 30, 1280, 770));
}

TEST_F(LayoutEditorTest, CanvasInputEditsAndEscCancels) {
  openShown();
  ASSERT_TRUE(editor->window().isActiveWindow());
  // A plain click at x 320, inside the left half, splits that zone into left and right: two zones
  // become three.
  click({320, 400});
  EXPECT_EQ(editor->model().grid().zoneCount(), 3);
  EXPECT_TRUE(find<QPushButton>("undoButton")->isEnabled());

  // With Shift the same click splits top and bottom instead, here in the right column, which makes
  // four zones.
  click({1000, 200}, Qt::ShiftModifier);
  EXPECT_EQ(editor->model().grid().dividerPositions(GridSpec::Axis::horizontal).size(), 1u);

  // ⌫ deletes the zone under the pointer.
  mouse(QEvent::MouseMove, {100, 400});
  // The key event carries no position, so the canvas goes by the preceding move. Four zones become
  // three.
  key(&editor->canvas(), Qt::Key_Backspace);
  EXPECT_EQ(editor->model().grid().zoneCount(), 3);

  // A refused split beeps and says why.
  click({4 + 8, 400});
  // The click is 8 points past the 4-point margin, and 8 / (1280 - 8) is about 0.6% of the width,
  // far below the 5% limit.
  EXPECT_EQ(beeper.beeps, 1);
  EXPECT_EQ(find<QLabel>("statusLabel")->text(),
            "Too small to split there: each part must be at least 5% of the screen.");

  key(&editor->canvas(), Qt::Key_Escape);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], Outcome{Outcome::Cancel{}});
  EXPECT_FALSE(editor->window().isVisible());
}

TEST_F(LayoutEditorTest, EscInTheNameFieldCancelsThroughTheWindow) {
  openShown();
  // Sent to the field and not the canvas, so the cancel has to come by way of the field's parents.
  key(find<QLineEdit>("nameField"), Qt::Key_Escape);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], Outcome{Outcome::Cancel{}});
}

// The window manager's close (Alt+F4) ends the editing as a cancel, once;
// otherwise the editor stays "open" and every later opening is refused.
TEST_F(LayoutEditorTest, ClosedByTheWindowManagerItCancelsOnce) {
  openShown();
  editor->window().close();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], Outcome{Outcome::Cancel{}});
  // The controls outlive the closed window because the fixture still owns the editor. Save after
  // the close must not report a second outcome.
  find<QPushButton>("saveButton")->click();
  EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(LayoutEditorTest, GapStepperUndoAndSave) {
  openShown();
  auto* stepper = find<QSpinBox>("gapStepper");
  // One step is two points, so the gap goes from 8 to 10.
  stepper->stepUp();
  EXPECT_EQ(find<QLabel>("gapLabel")->text(), "Gap 10");
  EXPECT_EQ(editor->model().undoStack().size(), 1u);
  // Undo writes 8 back into the spin box. Were that taken for a new edit, the undo stack would not
  // be empty and redo would be lost.
  find<QPushButton>("undoButton")->click();
  EXPECT_EQ(stepper->value(), 8);
  EXPECT_EQ(find<QLabel>("gapLabel")->text(), "Gap 8");
  EXPECT_EQ(editor->model().undoStack().size(), 0u);  // setting the stepper is no new step
  EXPECT_TRUE(find<QPushButton>("redoButton")->isEnabled());

  find<QLineEdit>("nameField")->setText("Wide halves");
  find<QPushButton>("saveButton")->click();
  ASSERT_EQ(outcomes.size(), 1u);
  const auto& saved = std::get<Outcome::Save>(outcomes[0].value).layout;
  EXPECT_EQ(saved.name, "Wide halves");
  // Save keeps the id, so the result replaces the opened layout and does not add another.
  EXPECT_EQ(saved.id, original.id);
}

TEST_F(LayoutEditorTest, DeleteAsksFirst) {
  for (const char* answer : {"Cancel", "Delete"}) {
    outcomes.clear();
    openShown();
    // click() returns while the question is still open, which lets the test reach the box and
    // answer it.
    find<QPushButton>("deleteLayoutButton")->click();
    QMessageBox* box = editor->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete \u201cHalves\u201d?");
    EXPECT_EQ(box->informativeText(),
              "Displays using it will switch to the default layout. This can't be undone.");
    // The answer is chosen by the button's text, as the user reads it.
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == answer) b->click();
    }
    if (std::string(answer) == "Delete") {
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0], Outcome{Outcome::Delete{original.id}});
    } else {
      EXPECT_TRUE(outcomes.empty());
    }
  }
}

TEST_F(LayoutEditorTest, ContextMenuSplitsWhereClickedAndNotInTheMargin) {
  openShown();
  // The first point lies in the 4-point margin at the left edge, the second in the 30-point bar
  // above the area. Neither is in a zone, so there is no menu.
  EXPECT_EQ(editor->canvas().menuAt({2, 400}), nullptr);
  EXPECT_EQ(editor->canvas().menuAt({640, 10}), nullptr);
  // The caller owns the menu, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(editor->canvas().menuAt({960, 300}));
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  // A separator is an action with empty text, which is the "" in the expected list.
  for (QAction* a : menu->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Split Left and Right Here", "Split Top and Bottom Here", "", "Delete Zone"}));
  menu->actions()[1]->trigger();
  const auto rows = editor->model().grid().rows;
  ASSERT_EQ(rows.size(), 2u);
  // The click at y 300 is measured from the area's top and the 4-point margin, over the height
  // less both margins: 266 / 762, about 0.349.
  EXPECT_NEAR(rows[0], (300.0 - 30 - 4) / (770 - 8), 1e-9);
}

TEST_F(LayoutEditorTest, LogsHowItWasShown) {
  openShown();
  // The line is written after a delay, so nothing is there until the scheduler moves.
  EXPECT_TRUE(logger->lines.empty());
  scheduler.advance(0.3);
  ASSERT_EQ(logger->lines.size(), 1u);
  // rfind with position 0 matches only at the start of the line.
  EXPECT_EQ(logger->lines[0].rfind("Editor shown: app active=", 0), 0u) << logger->lines[0];
  EXPECT_NE(logger->lines[0].find(" key window=true"), std::string::npos) << logger->lines[0];
  // Not after the editor is gone.
  editor->show();
  // The second show has queued another line. Destroying the editor must drop it, so the count
  // stays at one after the time has passed.
  editor.reset();
  scheduler.advance(0.3);
  EXPECT_EQ(logger->lines.size(), 1u);
}

TEST_F(LayoutEditorTest, CoversTheScreenItIsOpenedOn) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect g = screen->geometry();
  // The visible rectangle leaves out 24 points at the top, since y counts from the bottom here.
  // The canvas area therefore starts at y 24.
  const quire::ScreenInfo display{quire::Rect(0, 0, g.width(), g.height()),
                                  quire::Rect(0, 0, g.width(), g.height() - 24), "display-0", "Offscreen"};
  editor = std::make_unique<LayoutEditor>(screen, display, Layout(quire::Uuid::random(), "Halves",
                                                                  GridSpec::evenColumns(2), 8),
                                          "", true, false, beeper, scheduler, [](Outcome) {});
  editor->show();
  QApplication::processEvents();
  // The window covers the whole screen, the bar included; only the area for zones leaves the bar
  // out.
  EXPECT_EQ(editor->window().geometry(), g);
  EXPECT_EQ(editor->canvas().geometry(), editor->window().rect());
  EXPECT_EQ(editor->model().canvas().area(), quire::Rect(0, 24, g.width(), g.height() - 24));
}

TEST_F(LayoutEditorTest, DrawsZonesInTheirColoursOverTheDimmedDisplay) {
  openShown();
  // Zone 1 is the right half. It is set straight in the model, so no click changes the grid.
  editor->model().canvas().selection = {1};
  QImage image(editor->canvas().size(), QImage::Format_ARGB32_Premultiplied);
  // Starting from transparent, the alpha read below is the editor's own painting and nothing else.
  image.fill(Qt::transparent);
  editor->canvas().render(&image);
  // Far from the badges: near the zones' bottom edges.
  auto unpremultiplied = [&](int x, int y) { return image.pixelColor(x, y).toRgb(); };
  // A 0.22 fill over a 0.72 dimming: 0.72 + 0.22 × 0.28 = 0.7816.
  const double alpha = 0.72 + 0.22 * (1 - 0.72);
  const QColor plain = unpremultiplied(100, 760);
  const QColor zone0 = zoneColor(0);
  EXPECT_NEAR(plain.alphaF(), alpha, 0.01);
  // The black dimming adds no colour, so a channel is the zone's colour times 0.22, divided by the
  // total alpha: about 0.28 of the full colour.
  EXPECT_NEAR(plain.redF(), zone0.redF() * 0.22 / alpha, 0.02);
  EXPECT_NEAR(plain.greenF(), zone0.greenF() * 0.22 / alpha, 0.02);
  EXPECT_NEAR(plain.blueF(), zone0.blueF() * 0.22 / alpha, 0.02);
  // The selected zone is filled more strongly.
  const QColor selected = unpremultiplied(1100, 760);
  // The selected fill is 0.5, which gives 0.72 + 0.14 = 0.86.
  EXPECT_NEAR(selected.alphaF(), 0.72 + 0.5 * (1 - 0.72), 0.01);
}

}  // namespace
}  // namespace tilewick
