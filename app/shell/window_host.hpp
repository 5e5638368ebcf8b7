#pragma once
// One of the application's ordinary windows (settings, debug): made the first
// time it is shown, brought to the front later, thrown away with its content
// when the user closes it, and put back where it was on the next launch.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>


namespace tilewick {

class UserDefaults;

class WindowHost : public QObject {
  Q_OBJECT

 public:
  // Frames are kept in the user defaults.
  WindowHost(QString title, QSize size, UserDefaults& defaults);
  ~WindowHost() override;

  // Shows the window; `makeContent` is called only when a new window is made.
  void show(const std::function<QWidget*()>& makeContent);
  bool isOpen() const { return !window_.isNull(); }
  QWidget* window() const { return window_; }
  // The key the window's frame is kept under.
  QString autosaveName() const { return "Quire." + title_ + ".v3"; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void saveFrame();

  QString title_;
  UserDefaults& defaults_;
  QSize size_;
  QPointer<QWidget> window_;
};

}  // namespace tilewick
