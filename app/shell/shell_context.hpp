#pragma once
// What the status menu, the palette, the settings actions, the D-Bus actions,
// the suggestion card and the diagnostics snapshot read and call of the
// application delegate. The delegate implements it; tests give a stand-in with
// services on the simulated desktop. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/services/arranger.hpp"
#include "app/services/automation.hpp"
#include "app/services/config_store.hpp"
// Meeting mode's ports have a field named `signals`, which is one of Qt's
// keyword macros; it is hidden while the header is read.
#ifdef signals
#define TILEWICK_RESTORE_QT_SIGNALS
#undef signals
#endif
#include "app/services/meeting_mode.hpp"
#ifdef TILEWICK_RESTORE_QT_SIGNALS
#undef TILEWICK_RESTORE_QT_SIGNALS
#define signals Q_SIGNALS
#endif
#include "app/snapping/hotkey_service.hpp"
#include "app/snapping/snap_controller.hpp"
#include "app/window/metrics.hpp"
#include "app/window/window_service.hpp"
#include "core/app_command.hpp"
#include "core/uuid.hpp"
#include "platform/alerts.hpp"
#include "platform/applications.hpp"
#include "platform/beeper.hpp"
#include "platform/file_system.hpp"
#include "platform/execution.hpp"
#include "platform/logger.hpp"
#include "platform/pointer_state.hpp"
#include "platform/user_defaults.hpp"

namespace tilewick {

// The index of the display under the pointer in the snap controller's
// snapshot; none before the services run.
inline std::optional<int> displayUnderPointer(const SnapController* snap, PointerState& pointer) {
  if (!snap) return std::nullopt;
  const auto index = snap->screenSnapshot().screenIndex(pointer.location());
  if (!index) return std::nullopt;
  return static_cast<int>(*index);
}

class ShellContext {
 public:
  virtual ~ShellContext() = default;

  // ---- state; the services are null until they have started ----
  virtual ConfigStore& store() = 0;
  virtual SnapController* snap() = 0;
  virtual Arranger* arranger() = 0;
  virtual Automation* automation() = 0;
  virtual MeetingMode* meeting() = 0;
  virtual HotkeyService* hotkeys() = 0;
  virtual WindowService& windows() = 0;
  virtual Metrics& metrics() = 0;
  virtual bool tapFailed() const = 0;
  virtual bool editorOpen() const = 0;
  // Window access: an X11 session with a window manager.
  virtual bool trusted() = 0;
  // Why window access is off, and what to do about it.
  virtual std::string untrustedReason() = 0;
  virtual bool systemEdgeTilingEnabled() = 0;

  // ---- the system ----
  virtual Applications& applications() = 0;
  virtual PointerState& pointer() = 0;
  virtual Beeper& beeper() = 0;
  virtual Logger& logger() = 0;
  virtual Scheduler& scheduler() = 0;
  virtual Alerts& alerts() = 0;

  // ---- the delegate's operations ----
  // `source` names the asker in the log ("palette", "menu", "D-Bus action");
  // `done`, when given, hears the outcome, and nothing modal is shown.
  virtual void perform(const quire::AppCommand& command, const std::string& source, CommandDone done = {}) = 0;
  virtual void applyLayout(const quire::Uuid& layoutID, int display) = 0;
  virtual void configDidChange() = 0;
  virtual void refreshSettingsStatus() = 0;
  virtual std::optional<RunningApp> bestRunningApp(const std::string& name) = 0;
  // Captures the regular applications' windows and fits them into the layout of
  // the display (every display when none).
  virtual void tidy(std::optional<int> display) = 0;
  virtual void startDraw() = 0;
  virtual void openPalette() = 0;
  virtual void presentSettings() = 0;
  virtual void presentDebug() = 0;
  virtual void openEditor(int display, bool isNew) = 0;
  virtual void sendDiagnostics() = 0;
  virtual void revealFile(const std::string& path) = 0;
  // Opens a desktop settings page; false when the desktop has none to offer.
  virtual bool openSystemSettings(const std::string& page) = 0;
  virtual void quit() = 0;
  // Makes `store` the delegate's store; its hand edits reach the delegate.
  virtual void replaceStore(std::unique_ptr<ConfigStore> store) = 0;
  // A new store for the folder (none: the default place), on the delegate's ports.
  virtual std::unique_ptr<ConfigStore> makeStore(const std::optional<std::string>& folder) = 0;
  virtual UserDefaults& defaults() = 0;
  virtual FileSystem& files() = 0;
  virtual std::optional<std::string> syncedFolder() = 0;
  virtual std::string localConfigFolder() = 0;
};

}  // namespace tilewick
