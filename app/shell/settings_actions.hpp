#pragma once
// The settings window's change requests applied to the configuration and the
// services, and the configuration actions of the status menu: moving the
// configuration between the synced folder and this computer, a rule for the
// front window, applying the rules, saving and restoring workspaces, showing
// the file. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "app/shell/shell_context.hpp"
#include "app/shell/status_menu.hpp"
#include "app/ui/settings_model.hpp"

namespace tilewick {

// Opens the save-workspace prompt; its answer comes later: the name, or none
// when it was cancelled.
using WorkspaceNamePrompt =
    std::function<void(const std::string& proposed, std::function<void(std::optional<std::string>)> answered)>;

class SettingsActions {
 public:
  SettingsActions(ShellContext& shell, WorkspaceNamePrompt askName);
  ~SettingsActions();
  SettingsActions(const SettingsActions&) = delete;
  SettingsActions& operator=(const SettingsActions&) = delete;

  void applySettingsChange(const SettingsModel::Change& change);
  void revealConfigFile();
  void moveConfigLocation(bool toSyncedFolder);
  void makeRuleForFrontApp();
  void ruleForFrontWindow(const RunningApp& app, const std::string& name, std::optional<quire::Rect> frame);
  void applyRulesNow();
  void promptSaveWorkspace();
  // The prompt's answer: the arrangement captured now under that name.
  void saveWorkspaceNamed(const std::string& typed);
  // Stores the captured workspace, replacing one of exactly that name.
  void saveWorkspace(const quire::Workspace& workspace);
  void restoreWorkspace(const quire::Uuid& id);
  // The status menu's configuration entries.
  void runMenuAction(const StatusMenuAction& action);

 private:
  // Makes the store at the folder the configuration's home: with this
  // computer's configuration as it is now, or the one already there.
  void moveConfigTo(const std::string& folder, bool synced, bool keepTheirs);
  void update(const std::function<void(quire::AppConfig&)>& change);

  ShellContext& shell_;
  WorkspaceNamePrompt askName_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The "never" answer's change: the application id joins the declined list once.
void addDeclinedSuggestion(quire::AppConfig& config, const std::string& appId);

}  // namespace tilewick
