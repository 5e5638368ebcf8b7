/*
 * Drives the real alert widgets by clicking and closing them, and checks the arguments for sending
 * a report by mail. A dialog built directly shows how a request becomes buttons and checkboxes and
 * how their state becomes an answer. QtAlerts is tested with several alerts open at once, each
 * answering through its own callback, while pumpUntil() runs the event loop until windows appear
 * or go. The mail test only builds the argument list and starts no program.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <QCheckBox>
#include <QTimer>
#include <QPushButton>

#include "platform/linux/qt_alerts.hpp"
#include "platform/linux/xdg_report_sharing.hpp"
#include "visuals/qt_app.hpp"
#include "linux/qt_pump.hpp"


namespace tilewick {
namespace {

TEST(AlertDialogTest, ButtonsAndCheckboxesGiveTheAnswer) {
  // Qt needs its application object before the first widget is made.
  testing::qtApp();
  AlertRequest request;
  request.message = "Tilewick ran into a problem";
  request.buttons = {"Create Report", "Not Now"};
  request.accessory = AlertCheckbox{"Include my layouts and settings", "Adds config.json", true};
  request.suppressionTitle = "Don't ask after a problem";
  AlertDialog dialog(request);
  ASSERT_EQ(dialog.buttons().size(), 2);
  EXPECT_EQ(dialog.buttons()[0]->text(), "Create Report");
  EXPECT_TRUE(dialog.buttons()[0]->isDefault());
  EXPECT_EQ(dialog.accessory()->toolTip(), "Adds config.json");

  // Closed without a button: the last one.
  EXPECT_EQ(dialog.answer().button, 1u);
  dialog.accessory()->setChecked(false);
  dialog.suppression()->setChecked(true);
  dialog.buttons()[0]->click();
  const AlertAnswer answer = dialog.answer();
  EXPECT_EQ(answer.button, 0u);
  EXPECT_FALSE(answer.accessoryChecked);
  EXPECT_TRUE(answer.suppressionChecked);

  // A request without buttons gets a single "OK", and without checkbox texts the dialog has no
  // checkboxes.
  AlertDialog plain(AlertRequest{AlertRequest::Style::warning, "Couldn't create the report", "disk full", {}, {}, {}});
  ASSERT_EQ(plain.buttons().size(), 1);
  EXPECT_EQ(plain.buttons()[0]->text(), "OK");
  EXPECT_EQ(plain.accessory(), nullptr);
  EXPECT_EQ(plain.suppression(), nullptr);
}

// The open alerts, oldest first.
std::vector<AlertDialog*> openAlerts() {
  std::vector<AlertDialog*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The application's top-level widgets can include other kinds, and an answered dialog may
    // still exist while hidden, so both type and visibility are checked.
    auto* dialog = dynamic_cast<AlertDialog*>(w);
    if (dialog && dialog->isVisible()) out.push_back(dialog);
  }
  // Sorted by message, since topLevelWidgets() promises no order. This is the order of opening
  // only while a test's messages sort that way, as "A first" and "B second" do.
  std::sort(out.begin(), out.end(), [](AlertDialog* a, AlertDialog* b) { return a->message() < b->message(); });
  return out;
}

// Alerts return at once and hold no other window; two open together are each
// answered when they are, in either order, and the same alert asked for again
// comes to the front instead of stacking.
TEST(AlertDialogTest, OpenAlertsAreAnsweredEachWhenItIsInEitherOrder) {
  testing::qtApp();
  for (const bool firstAnsweredFirst : {true, false}) {
    QtAlerts alerts;
    std::vector<std::string> answered;
    alerts.ask(AlertRequest{AlertRequest::Style::warning, "A first", "", {"Yes", "No"}, {}, {}},
               [&](const AlertAnswer& a) { answered.push_back("first " + std::to_string(a.button)); });
    alerts.ask(AlertRequest{AlertRequest::Style::informational, "B second", "", {}, {}, {}},
               [&](const AlertAnswer& a) { answered.push_back("second " + std::to_string(a.button)); });
    alerts.ask(AlertRequest{AlertRequest::Style::warning, "A first", "", {"Yes", "No"}, {}, {}},
               [&](const AlertAnswer& a) { answered.push_back("again " + std::to_string(a.button)); });
    // The repeated request is answered at once with its last button, "No", at index 1. The first
    // caller's callback stays tied to the open alert.
    EXPECT_EQ(answered, (std::vector<std::string>{"again 1"}));
    ASSERT_TRUE(pumpUntil([] { return openAlerts().size() == 2; }));
    // No alert is modal, so the other windows stay usable.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto open = openAlerts();
    if (firstAnsweredFirst) {
      open[0]->buttons()[0]->click();
      EXPECT_EQ(answered.back(), "first 0");
      open[1]->buttons()[0]->click();
      EXPECT_EQ(answered.back(), "second 0");
    } else {
      open[1]->buttons()[0]->click();
      EXPECT_EQ(answered.back(), "second 0");
      // Closing the window counts as the last button, so "No" arrives as 1 without a click.
      open[0]->close();
      EXPECT_EQ(answered.back(), "first 1");
    }
    // One answer for each of the three requests, and none twice.
    EXPECT_EQ(answered.size(), 3u);
    EXPECT_TRUE(pumpUntil([] { return openAlerts().empty(); }));
  }
  // Answered alerts go once the loop gets to them; nothing of them stays behind.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Looks for dialogs whether visible or not, which openAlerts() would miss.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<AlertDialog*>(w), nullptr);
}

TEST(XdgReportSharingTest, EmailArgumentsAreOneVectorWithoutAShell) {
  // Each argument is its own element, so spaces, parentheses and line breaks need no quoting. The
  // address comes last, after the options.
  EXPECT_EQ(xdgEmailArguments("help@example.org", "Tilewick 0.1 (?) diagnostics", "What?\n\n",
                              "/home/u/Desktop/Tilewick Diagnostics 2024-03-05 14.07.09.zip"),
            (std::vector<std::string>{"xdg-email", "--subject", "Tilewick 0.1 (?) diagnostics", "--body", "What?\n\n",
                                      "--attach", "/home/u/Desktop/Tilewick Diagnostics 2024-03-05 14.07.09.zip",
                                      "help@example.org"}));
}

}  // namespace
}  // namespace tilewick
