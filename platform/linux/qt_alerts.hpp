#pragma once
// Alerts as small Qt dialogs that wait for an answer without holding the rest
// of the program: icon, message, informative text, an optional checkbox, an
// optional suppression checkbox and the buttons.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/alerts.hpp"

class QCheckBox;
class QPushButton;

namespace tilewick {

class AlertDialog : public QDialog {
 public:
  explicit AlertDialog(const AlertRequest& request, QWidget* parent = nullptr);

  // What the dialog says now, as its answer.
  AlertAnswer answer() const;
  // The answer of a dialog closed without a choice.
  AlertAnswer dismissed() const;
  const std::string& message() const { return message_; }
  const QList<QPushButton*>& buttons() const { return buttons_; }
  QCheckBox* accessory() const { return accessory_; }
  QCheckBox* suppression() const { return suppression_; }

 private:
  QList<QPushButton*> buttons_;
  QCheckBox* accessory_ = nullptr;
  QCheckBox* suppression_ = nullptr;
  size_t chosen_ = 0;
  size_t closing_ = 0;
  std::string message_;
};

// Shows the dialog and waits for its answer in an event loop of its own,
// without making it modal to the application: the tray icon and the other
// windows still take input meanwhile. The dialog's result code.
int waitForDialog(QDialog& dialog);

class QtAlerts final : public Alerts {
 public:
  AlertAnswer run(const AlertRequest& request) override;

 private:
  // The dialogs running now, innermost last.
  std::vector<AlertDialog*> running_;
};

}  // namespace tilewick
