#pragma once
// What the application delegate shows of itself: the status item, alerts, the
// settings, debug and editor windows, and the application's own activation.
// Plain C++ so that the delegate runs in tests without widgets; the program's
// implementation draws with Qt. Main thread.
#include <functional>
#include <optional>
#include <string>

#include "app/diagnostics/diagnostics_snapshot.hpp"
#include "app/ui/layout_editor_model.hpp"
#include "core/layout.hpp"
#include "core/screen_geometry.hpp"
#include "platform/ids.hpp"

namespace tilewick {

class SettingsModel;

// One request to open the layout editor.
struct EditorRequest {
  quire::ScreenInfo display;  // the display edited
  quire::Layout layout;
  std::string subtitle;
  bool canDelete = false;
  bool isNew = false;
};

class ShellFrontEnd {
 public:
  virtual ~ShellFrontEnd() = default;

  // ---- status item ----
  virtual void showStatusItem() = 0;
  // Looks disabled while window access is missing.
  virtual void setStatusItemEnabled(bool enabled) = 0;
  // The layout's thumbnail at the display's aspect, with the tooltip.
  virtual void setStatusIcon(const quire::Layout& layout, double aspect, const std::string& tooltip) = 0;
  virtual void openStatusMenu() = 0;

  // ---- the application ----
  // Shows an alert in front and returns; nothing waits for its answer.
  virtual void showAlert(const std::string& message, const std::string& informative) = 0;
  virtual void useLightAppearance() = 0;
  // The save-workspace prompt; returns at once. `answered` gets the name typed,
  // or none when it was cancelled. Asked again while it is up, the prompt
  // comes to the front and the new request is never answered.
  virtual void askWorkspaceName(const std::string& proposed,
                                std::function<void(std::optional<std::string>)> answered) = 0;
  // Opens a desktop settings page; false when the desktop has none to offer.
  virtual bool openSystemSettings(const std::string& page) = 0;
  // Ends the event loop; the program then exits.
  virtual void quit() = 0;

  // ---- windows ----
  virtual void showSettings(SettingsModel& model) = 0;
  // An open debug window keeps the model it was made with.
  virtual void showDebug(DebugModel model) = 0;
  // Opens the editor full screen on the system screen whose display key is the
  // request's; false (nothing opened) when no such screen exists. `finish` is
  // called once, after the editor has closed its window.
  virtual bool openLayoutEditor(const EditorRequest& request,
                                std::function<void(LayoutEditorModel::Outcome)> finish) = 0;
  virtual void revealFile(const std::string& path) = 0;
};

}  // namespace tilewick
