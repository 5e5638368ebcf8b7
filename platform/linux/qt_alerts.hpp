#pragma once
// Alerts as small Qt dialogs that hold nothing while they are up: icon, message, informative text, an optional checkbox, an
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

// Shows a question's dialog in front and returns: not modal to the
// application, so the tray icon and the other windows still take input. The
// dialog deletes itself once it has finished.
void showQuestion(QDialog* dialog);

class QtAlerts final : public Alerts {
 public:
  ~QtAlerts() override;
  void ask(const AlertRequest& request, AlertAnswered answered) override;

 private:
  // The dialogs up now, oldest first.
  std::vector<AlertDialog*> open_;
};

}  // namespace tilewick
