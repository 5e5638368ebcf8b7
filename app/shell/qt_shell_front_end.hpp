#pragma once
// The delegate's face on a Linux desktop: the tray icon with its menu, alerts,
// the settings and debug windows and the layout editor, drawn with Qt.
#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>

#include "app/shell/shell_front_end.hpp"
#include "app/shell/window_host.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "platform/alerts.hpp"
#include "platform/applications.hpp"
#include "platform/beeper.hpp"
#include "platform/execution.hpp"
#include "platform/user_defaults.hpp"

class QDBusServiceWatcher;
class QDialog;
class QMenu;
class QSystemTrayIcon;

namespace tilewick {

class LayoutEditor;
class StatusNotifierItem;

class QtShellFrontEnd final : public ShellFrontEnd {
 public:
  QtShellFrontEnd(Applications& applications, UserDefaults& defaults, Alerts& alerts, Beeper& beeper,
                  Scheduler& scheduler);
  ~QtShellFrontEnd() override;

  void showStatusItem() override;
  void setStatusItemEnabled(bool enabled) override;
  void setStatusIcon(const quire::Layout& layout, double aspect, const std::string& tooltip) override;
  void openStatusMenu() override;
  void showAlert(const std::string& message, const std::string& informative) override;
  void useLightAppearance() override;
  void askWorkspaceName(const std::string& proposed,
                        std::function<void(std::optional<std::string>)> answered) override;
  bool openSystemSettings(const std::string& page) override;
  void quit() override;
  void showSettings(SettingsModel& model) override;
  void showDebug(DebugModel model) override;
  bool openLayoutEditor(const EditorRequest& request,
                        std::function<void(LayoutEditorModel::Outcome)> finish) override;
  void revealFile(const std::string& path) override;

  // The status menu is rebuilt by this each time it opens.
  std::function<void(QMenu&)> buildMenu;
  // The colour (0xRRGGBB) the tray icon's glyph takes on the panel that holds
  // the tray; none where the panel can't tell.
  std::function<std::optional<std::uint32_t>()> trayGlyphColor;
  AppIconCache& icons() { return icons_; }
  LayoutThumbnails& thumbnails() { return thumbnails_; }

 private:
  void refreshTrayIcon();
  // The panel is looked at again for a few seconds after the icon shows: a
  // tray that starts with the session paints its panel a moment later.
  void probeTray(int triesLeft);
  // Follows the StatusNotifierWatcher when Qt's icon took the XEmbed way: an
  // item of the program's own while a watcher is on the bus, the XEmbed icon
  // again once it has gone.
  static bool qtTakesStatusNotifier();
  void followWatcher();
  void useNotifierItem(bool use);

  Applications& applications_;
  Alerts& alerts_;
  Beeper& beeper_;
  Scheduler& scheduler_;
  AppIconCache icons_;
  LayoutThumbnails thumbnails_;
  WindowHost settingsHost_;
  WindowHost debugHost_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  std::unique_ptr<StatusNotifierItem> notifierItem_;
  // Where the StatusNotifierItem host last said its icon is.
  std::optional<QPoint> hostPlace_;
  // Where the menu opens: at the tray icon when the tray tells where, else at the pointer.
  QPoint statusMenuPlace();
  ImagePtr statusImage_;
  // The program's symbol, not a layout: it has an installed icon by name.
  bool statusIsSymbol_ = true;
  bool statusEnabled_ = true;
  std::optional<QColor> glyphColor_;
  std::unique_ptr<LayoutEditor> editor_;
  // The save-workspace prompt while it is up.
  QPointer<QDialog> namePrompt_;
};

}  // namespace tilewick
