#pragma once
// The status icon's menu, built afresh from the live state each time it opens:
// problems first, the displays with their layouts, the arranging and automation
// actions, then the palette, shortcuts, settings, debug panel, diagnostics,
// config file and quit. The menu is a plain list of entries (testable without
// widgets), rendered into a QMenu; choosing an entry runs `StatusMenu::run`.
// Main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_context.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "app/window/visuals/status_tone.hpp"
#include "core/uuid.hpp"
#include "platform/execution.hpp"

#include <QMenu>

namespace tilewick {

// A menu whose items show their key hint as the user reads it ("Alt+Super+K"),
// while the action keeps the sequence Qt understands (Super is Meta to Qt),
// which a D-Bus menu host receives.
class KeyHintMenu : public QMenu {
 public:
  using QMenu::QMenu;
  static constexpr const char* hintProperty = "keyHint";
  // "Super" in a hint is "Meta" to QKeySequence.
  static QKeySequence sequenceOf(const std::string& hint);

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

struct StatusMenuAction {
  enum class Kind {
    none, explainAccess, openDebug, openSettings, openDesktopSettings, chooseLayout, showAllZones, editLayout, newLayout,
    undo, redo, tidy, draw, restoreDisplays, restoreRecent, tidyDisplay, makeRule, applyRules,
    restoreWorkspace, saveWorkspace, toggleMeeting, openPalette, sendDiagnostics, revealConfig, reloadConfig, quit,
  };
  Kind kind = Kind::none;
  int index = 0;     // display index or history index
  quire::Uuid id;    // layout or workspace id
  friend bool operator==(const StatusMenuAction&, const StatusMenuAction&) = default;
};

struct StatusMenuItem {
  enum class Type { item, separator, header };
  Type type = Type::item;
  std::string title;
  std::string detail;  // shown after the title in the secondary colour
  std::string detailSeparator = "  \u00B7  ";
  std::string symbol;
  ImagePtr image;  // replaces the symbol
  std::optional<StatusTone> problem;
  bool enabled = true;
  bool checked = false;
  std::string toolTip;
  std::string shortcut;  // "Ctrl+Alt+K"
  StatusMenuAction action;
  std::vector<StatusMenuItem> submenu;
};

// The time in the user's time zone, by a strftime format.
std::string localTimeText(std::chrono::system_clock::time_point time, const char* format);
// A relative time such as "5 min ago", "2 hr ago", "3 days ago".
std::string relativeTimeText(double secondsAgo);

class StatusMenu {
 public:
  static constexpr double deferredSeconds = 0.15;

  StatusMenu(ShellContext& shell, const Clock& clock);
  ~StatusMenu();
  StatusMenu(const StatusMenu&) = delete;
  StatusMenu& operator=(const StatusMenu&) = delete;

  // Runs the configuration actions (rule, rules, workspaces, reveal).
  std::function<void(const StatusMenuAction&)> configAction;

  std::vector<StatusMenuItem> build();
  void run(const StatusMenuAction& action);
  // Empties the menu and fills it with `build()`.
  void rebuild(QMenu& menu);
  static void render(QMenu& menu, const std::vector<StatusMenuItem>& items, const std::function<void(StatusMenuAction)>& choose);

  StatusMenuItem displayMenuItem(int index, const quire::ScreenInfo& screen);
  void addArrangeItems(std::vector<StatusMenuItem>& menu);
  StatusMenuItem recentArrangementsMenuItem(Arranger& arranger);
  StatusMenuItem workspacesMenuItem();
  StatusMenuItem meetingMenuItem();
  StatusMenuItem shortcutsMenuItem();

 private:
  std::optional<int> pointerIndex() const;
  void deferred(std::function<void()> step);

  ShellContext& shell_;
  const Clock& clock_;
  AppIconCache icons_;
  LayoutThumbnails thumbnails_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
