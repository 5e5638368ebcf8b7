#include "app/shell/qt_shell_front_end.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/diagnostics/debug_view.hpp"
#include "app/ui/layout_editor.hpp"
#include "app/ui/settings_view.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

namespace {

constexpr double iconHeight = 14;
constexpr double iconMaxWidth = 24;

// The system screen whose geometry is the display's frame (screen coordinates
// have their origin at the primary display's bottom-left corner, y up).
QScreen* screenFor(const quire::ScreenInfo& display) {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return nullptr;
  const QRect p = primary->geometry();
  const auto& f = display.frame;
  const QRect wanted(static_cast<int>(p.x() + f.minX()), static_cast<int>(p.y() + p.height() - f.maxY()),
                     static_cast<int>(f.width()), static_cast<int>(f.height()));
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->geometry() == wanted) return screen;
  return nullptr;
}

}  // namespace

QtShellFrontEnd::QtShellFrontEnd(Applications& applications, UserDefaults& defaults, Beeper& beeper,
                                 Scheduler& scheduler)
    : applications_(applications),
      beeper_(beeper),
      scheduler_(scheduler),
      icons_(applications),
      settingsHost_("Tilewick Settings", QSize(620, 940), defaults),
      debugHost_("Tilewick Debug", QSize(660, 780), defaults) {}

QtShellFrontEnd::~QtShellFrontEnd() = default;

void QtShellFrontEnd::showStatusItem() {
  menu_ = std::make_unique<QMenu>();
  QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] {
    menu_->clear();
    if (buildMenu) buildMenu(*menu_);
  });
  tray_ = std::make_unique<QSystemTrayIcon>();
  // Until the services run: the split-rectangle symbol, named "Tilewick".
  if (auto symbol = symbolImage("rectangle.split.2x1", 16, SymbolWeight::regular, std::nullopt))
    tray_->setIcon(symbol->icon());
  tray_->setToolTip("Tilewick");
  tray_->setContextMenu(menu_.get());
  // A left click opens the menu too.
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) openStatusMenu();
  });
  tray_->show();
}

void QtShellFrontEnd::setStatusItemEnabled(bool enabled) {
  if (!tray_) return;
  const QIcon icon = tray_->icon();
  if (icon.isNull()) return;
  // There is no disabled tray icon: draw the icon in its disabled look.
  const QPixmap pixmap = icon.pixmap(QSize(22, 22), enabled ? QIcon::Normal : QIcon::Disabled);
  tray_->setIcon(QIcon(pixmap));
}

void QtShellFrontEnd::setStatusIcon(const quire::Layout& layout, double aspect, const std::string& tooltip) {
  if (!tray_) return;
  if (auto image = thumbnails_.layoutThumbnail(layout, true, aspect, iconHeight, iconMaxWidth))
    tray_->setIcon(image->icon());
  tray_->setToolTip(QString::fromStdString(tooltip));
}

void QtShellFrontEnd::openStatusMenu() {
  if (!menu_) return;
  menu_->popup(QCursor::pos());
}

void QtShellFrontEnd::showAlert(const std::string& message, const std::string& informative) {
  QMessageBox box;
  box.setText(QString::fromStdString(message));
  box.setInformativeText(QString::fromStdString(informative));
  box.activateWindow();
  box.exec();
}

void QtShellFrontEnd::useLightAppearance() {
  if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  QApplication::setPalette(QApplication::style()->standardPalette());
}

void QtShellFrontEnd::showSettings(SettingsModel& model) {
  settingsHost_.show([&] { return new SettingsView(model, icons_, thumbnails_); });
}

void QtShellFrontEnd::showDebug(DebugModel model) {
  debugHost_.show([&] { return new DebugView(std::move(model), icons_); });
}

bool QtShellFrontEnd::openLayoutEditor(const EditorRequest& request,
                                       std::function<void(LayoutEditorModel::Outcome)> finish) {
  QScreen* screen = screenFor(request.display);
  if (!screen) return false;
  editor_ = std::make_unique<LayoutEditor>(
      screen, request.display, request.layout, request.subtitle, request.canDelete, request.isNew, beeper_,
      scheduler_, [this, finish = std::move(finish)](LayoutEditorModel::Outcome outcome) {
        // The editor goes once its window has closed, not while it reports.
        QTimer::singleShot(0, [this] { editor_.reset(); });
        finish(std::move(outcome));
      });
  editor_->show();
  return true;
}

void QtShellFrontEnd::revealFile(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
}

}  // namespace tilewick
