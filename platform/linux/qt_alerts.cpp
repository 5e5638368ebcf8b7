#include "platform/linux/qt_alerts.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tilewick {

AlertDialog::AlertDialog(const AlertRequest& request, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tilewick"));
  auto* outer = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  const auto pixmap = request.style == AlertRequest::Style::warning ? QStyle::SP_MessageBoxWarning
                                                                     : QStyle::SP_MessageBoxInformation;
  icon->setPixmap(style()->standardIcon(pixmap).pixmap(48, 48));
  outer->addWidget(icon, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout();
  auto* message = new QLabel(QString::fromStdString(request.message), this);
  message->setTextFormat(Qt::PlainText);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  message->setWordWrap(true);
  column->addWidget(message);
  if (!request.informativeText.empty()) {
    auto* informative = new QLabel(QString::fromStdString(request.informativeText), this);
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    informative->setMinimumWidth(360);
    column->addWidget(informative);
  }
  if (request.accessory) {
    accessory_ = new QCheckBox(QString::fromStdString(request.accessory->title), this);
    accessory_->setChecked(request.accessory->checked);
    accessory_->setToolTip(QString::fromStdString(request.accessory->toolTip));
    column->addWidget(accessory_);
  }
  if (request.suppressionTitle) {
    suppression_ = new QCheckBox(QString::fromStdString(*request.suppressionTitle), this);
    column->addWidget(suppression_);
  }

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  std::vector<std::string> titles = request.buttons;
  if (titles.empty()) titles.emplace_back("OK");
  // The first button is the default and sits at the trailing end.
  for (size_t i = titles.size(); i-- > 0;) {
    auto* button = new QPushButton(QString::fromStdString(titles[i]), this);
    if (i == 0) button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [this, i] {
      chosen_ = i;
      accept();
    });
    row->addWidget(button);
    buttons_.prepend(button);
  }
  column->addLayout(row);
  outer->addLayout(column, 1);
  // Closing the dialog otherwise answers like the last button ("Cancel", "Not Now", "Done").
  chosen_ = titles.size() - 1;
  closing_ = chosen_;
  message_ = request.message;
}

AlertAnswer AlertDialog::dismissed() const { return {closing_, false, false}; }

AlertAnswer AlertDialog::answer() const {
  return {chosen_, accessory_ && accessory_->isChecked(), suppression_ && suppression_->isChecked()};
}

namespace {

// A full-screen window of the program (the layout editor): an alert stacks
// above it only as its transient.
QWidget* fullScreenWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->isFullScreen()) return window;
  return nullptr;
}

}  // namespace

QtAlerts::~QtAlerts() {
  // Unanswered alerts go with the program, without answering.
  for (AlertDialog* dialog : std::vector<AlertDialog*>(open_)) {
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    delete dialog;
  }
}

void QtAlerts::ask(const AlertRequest& request, AlertAnswered answered) {
  // The same alert asked for again while it is up is not stacked: it comes to
  // the front and the new request reads as dismissed.
  for (AlertDialog* open : open_) {
    if (open->message() != request.message) continue;
    open->raise();
    open->activateWindow();
    if (answered) answered(open->dismissed());
    return;
  }
  auto* dialog = new AlertDialog(request, fullScreenWindow());
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
  // Not modal to the application: the tray icon and its menu still answer while
  // the alert waits. Above the editor it holds only the editor.
  dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::NonModal);
  open_.push_back(dialog);
  // An alert above the editor goes with it.
  QObject::connect(dialog, &QObject::destroyed, [this, dialog] { std::erase(open_, dialog); });
  QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, answered = std::move(answered)] {
    std::erase(open_, dialog);
    QObject::disconnect(dialog, &QObject::destroyed, nullptr, nullptr);
    const AlertAnswer answer = dialog->answer();
    if (answered) answered(answer);
  });
  showQuestion(dialog);
}

void showQuestion(QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace tilewick
