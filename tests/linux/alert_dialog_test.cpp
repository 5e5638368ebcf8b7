#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QPushButton>

#include "platform/linux/qt_alerts.hpp"
#include "platform/linux/xdg_report_sharing.hpp"
#include "visuals/qt_app.hpp"


namespace tilewick {
namespace {

TEST(AlertDialogTest, ButtonsAndCheckboxesGiveTheAnswer) {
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

  AlertDialog plain(AlertRequest{AlertRequest::Style::warning, "Couldn't create the report", "disk full", {}, {}, {}});
  ASSERT_EQ(plain.buttons().size(), 1);
  EXPECT_EQ(plain.buttons()[0]->text(), "OK");
  EXPECT_EQ(plain.accessory(), nullptr);
  EXPECT_EQ(plain.suppression(), nullptr);
}

// While an alert waits, the tray's menu and every other window still take input.
TEST(AlertDialogTest, AWaitingAlertHoldsNoOtherWindow) {
  testing::qtApp();
  QtAlerts alerts;
  QWidget* modal = reinterpret_cast<QWidget*>(1);
  bool wasVisible = false;
  QTimer::singleShot(0, [&] {
    modal = QApplication::activeModalWidget();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      wasVisible = true;
      dialog->findChildren<QPushButton*>().front()->click();
    }
  });
  const AlertAnswer answer = alerts.run(AlertRequest{AlertRequest::Style::warning, "Meeting mode isn't set up", "", {}, {}, {}});
  EXPECT_TRUE(wasVisible);
  EXPECT_EQ(modal, nullptr);
  EXPECT_EQ(answer.button, 0u);
}

TEST(XdgReportSharingTest, EmailArgumentsAreOneVectorWithoutAShell) {
  EXPECT_EQ(xdgEmailArguments("help@example.org", "Tilewick 0.1 (?) diagnostics", "What?\n\n",
                              "/home/u/Desktop/Tilewick Diagnostics 2024-03-05 14.07.09.zip"),
            (std::vector<std::string>{"xdg-email", "--subject", "Tilewick 0.1 (?) diagnostics", "--body", "What?\n\n",
                                      "--attach", "/home/u/Desktop/Tilewick Diagnostics 2024-03-05 14.07.09.zip",
                                      "help@example.org"}));
}

}  // namespace
}  // namespace tilewick
