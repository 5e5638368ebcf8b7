/*
 * Creates a top-level window on demand and keeps its geometry in the user defaults. The guarded
 * pointer window_ ties it together: it turns null when Qt deletes the closed window, so the next
 * show builds a new one. The event filter saves the frame on every move, resize and close.
 */
#include "app/shell/window_host.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/user_defaults.hpp"

namespace tilewick {

WindowHost::WindowHost(QString title, QSize size, UserDefaults& defaults)
    : title_(std::move(title)), defaults_(defaults), size_(size) {}

WindowHost::~WindowHost() { delete window_.data(); }

void WindowHost::show(const std::function<QWidget*()>& makeContent) {
  if (window_) {
    window_->raise();
    window_->activateWindow();
    return;
  }
  auto* window = new QWidget(nullptr, Qt::Window);
  // Closing deletes the widget and its content, which is what resets window_ and makes isOpen
  // false.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title_);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  // A null content is allowed and leaves the window empty.
  if (QWidget* content = makeContent()) layout->addWidget(content);
  // At least as wide as the content asks, within the screen.
  QSize size = size_.expandedTo(QSize(window->sizeHint().width(), 0));
  // The screen limits the size, but never below the layout's minimum.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size().expandedTo(window->minimumSizeHint()));
  window->resize(size);
  // Centred at first; a frame kept from an earlier window of this name wins.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  if (auto saved = defaults_.stringValue(autosaveName().toStdString()))
    window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
  // Installed after the placement above, so those moves and resizes are not saved as the user's.
  window->installEventFilter(this);
  window_ = window;
  window->show();
  window->raise();
  window->activateWindow();
}

// saveGeometry returns binary data; base64 makes it fit a string value, and show decodes it again.
void WindowHost::saveFrame() {
  if (!window_) return;
  defaults_.setString(autosaveName().toStdString(), window_->saveGeometry().toBase64().toStdString());
}

bool WindowHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.data() && (event->type() == QEvent::Close || event->type() == QEvent::Move ||
                                    event->type() == QEvent::Resize))
    saveFrame();
  // The event is only observed here, so closing, moving and resizing go on as usual.
  return QObject::eventFilter(watched, event);
}

}  // namespace tilewick
