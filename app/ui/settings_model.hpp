#pragma once
// Everything the settings window shows, and its one way out: each edit becomes
// a Change handed to `apply`. The owner applies it to the configuration and then
// loads the model again, so a control shows its new value only once the change
// has really been made. Plain C++ (no Qt): tests drive it without widgets.
// Main thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app_config.hpp"
#include "core/app_rule.hpp"
#include "core/layout.hpp"
#include "core/screen_geometry.hpp"
#include "core/settings.hpp"
#include "core/uuid.hpp"
#include "core/workspace.hpp"
#include "platform/displays.hpp"
#include "platform/login_item.hpp"

namespace tilewick {

// A getter and a setter for one control.
template <class T>
struct Binding {
  std::function<T()> get;
  std::function<void(T)> set;
};

class SettingsModel {
 public:
  // One entry of the default-layout picker.
  struct LayoutOption {
    quire::Uuid id;
    std::string name;
    friend bool operator==(const LayoutOption&, const LayoutOption&) = default;
  };

  // One connected display.
  struct DisplayRow {
    std::string key;
    std::string name;
    quire::Uuid layoutID;  // its effective layout when the row was made
    double aspect = 16.0 / 9.0;  // of the visible frame
    std::string symbol;
    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
  };

  // What the settings window asks for.
  class Change {
   public:
    struct Settings {
      quire::Settings value;
      friend bool operator==(const Settings&, const Settings&) = default;
    };
    struct DefaultLayout {
      quire::Uuid layoutID;
      friend bool operator==(const DefaultLayout&, const DefaultLayout&) = default;
    };
    struct Assign {
      std::string displayKey;
      quire::Uuid layoutID;
      friend bool operator==(const Assign&, const Assign&) = default;
    };
    struct RuleTrigger {
      quire::Uuid ruleID;
      quire::AppRule::Trigger trigger;
      friend bool operator==(const RuleTrigger&, const RuleTrigger&) = default;
    };
    struct RemoveRule {
      quire::Uuid ruleID;
      friend bool operator==(const RemoveRule&, const RemoveRule&) = default;
    };
    struct WorkspaceLaunchesApps {
      quire::Uuid workspaceID;
      bool launches = false;
      friend bool operator==(const WorkspaceLaunchesApps&, const WorkspaceLaunchesApps&) = default;
    };
    struct RemoveWorkspace {
      quire::Uuid workspaceID;
      friend bool operator==(const RemoveWorkspace&, const RemoveWorkspace&) = default;
    };
    struct RestoreWorkspace {
      quire::Uuid workspaceID;
      friend bool operator==(const RestoreWorkspace&, const RestoreWorkspace&) = default;
    };
    // Keep the configuration in the synced folder (true) or on this computer.
    struct SyncedFolder {
      bool enabled = false;
      friend bool operator==(const SyncedFolder&, const SyncedFolder&) = default;
    };
    struct ApplyRulesNow {
      friend bool operator==(const ApplyRulesNow&, const ApplyRulesNow&) = default;
    };

    using Value = std::variant<Settings, DefaultLayout, Assign, RuleTrigger, RemoveRule, WorkspaceLaunchesApps,
                               RemoveWorkspace, RestoreWorkspace, SyncedFolder, ApplyRulesNow>;
    Value value;

    static Change settings(quire::Settings s) { return {Settings{std::move(s)}}; }
    static Change defaultLayout(quire::Uuid id) { return {DefaultLayout{id}}; }
    static Change assign(std::string displayKey, quire::Uuid layoutID) {
      return {Assign{std::move(displayKey), layoutID}};
    }
    static Change ruleTrigger(quire::Uuid ruleID, quire::AppRule::Trigger t) { return {RuleTrigger{ruleID, t}}; }
    static Change removeRule(quire::Uuid ruleID) { return {RemoveRule{ruleID}}; }
    static Change workspaceLaunchesApps(quire::Uuid id, bool on) { return {WorkspaceLaunchesApps{id, on}}; }
    static Change removeWorkspace(quire::Uuid id) { return {RemoveWorkspace{id}}; }
    static Change restoreWorkspace(quire::Uuid id) { return {RestoreWorkspace{id}}; }
    static Change syncedFolder(bool on) { return {SyncedFolder{on}}; }
    static Change applyRulesNow() { return {ApplyRulesNow{}}; }

    friend bool operator==(const Change&, const Change&) = default;
  };

  using Apply = std::function<void(const Change&)>;
  using Action = std::function<void()>;
  using ObserverId = std::size_t;

  // The displays port names the built-in display for the row symbols; the
  // login item is the one thing the model switches itself. Both must outlive
  // the model. Reads the login item's state before returning.
  SettingsModel(std::string configPath, Apply apply, Action revealConfig, Action openDebug, Displays& displays,
                LoginItem& loginItem);
  SettingsModel(const SettingsModel&) = delete;
  SettingsModel& operator=(const SettingsModel&) = delete;

  // Replaces what the configuration gives; leaves the login item, the status
  // fields and the callables alone. `screens` is empty before the services run.
  void load(const quire::AppConfig& config, const std::vector<quire::ScreenInfo>& screens,
            std::optional<std::string> problem);

  void refreshLoginItem();
  void setLoginItem(bool enabled);

  // Published fields: every assignment tells the observers.
  const quire::Settings& settings() const { return settings_; }
  const std::vector<LayoutOption>& layouts() const { return layouts_; }
  const std::vector<quire::Layout>& fullLayouts() const { return fullLayouts_; }
  const quire::Uuid& defaultLayoutID() const { return defaultLayoutID_; }
  const std::vector<DisplayRow>& displays() const { return displays_; }
  const std::vector<quire::AppRule>& rules() const { return rules_; }  // by application name
  const std::vector<quire::Workspace>& workspaces() const { return workspaces_; }
  const std::optional<std::string>& problem() const { return problem_; }
  bool loginItemEnabled() const { return loginItemEnabled_; }
  const std::optional<std::string>& loginItemNote() const { return loginItemNote_; }
  bool syncedFolderEnabled() const { return syncedFolderEnabled_; }
  bool syncedFolderAvailable() const { return syncedFolderAvailable_; }
  const std::string& meetingStatus() const { return meetingStatus_; }
  // Shortcuts the desktop or another program holds, so they do nothing here.
  const std::vector<std::string>& heldHotkeys() const { return heldHotkeys_; }
  const std::string& configPath() const { return configPath_; }

  // Status pushed in by the owner; the model derives nothing from it.
  void setSyncedFolderEnabled(bool enabled);
  void setSyncedFolderAvailable(bool available);
  void setMeetingStatus(std::string status);
  void setHeldHotkeys(std::vector<std::string> keys);
  void setConfigPath(std::string path);

  // The callables given at construction.
  void apply(const Change& change) const;
  void revealConfig() const;
  void openDebug() const;

  // Bindings for the form's controls. Setters send a change and leave the model
  // as it is; only the login item's setter acts at once.
  template <class T>
  Binding<T> settingBinding(T quire::Settings::*field) {
    return {[this, field] { return settings_.*field; },
            [this, field](T value) {
              quire::Settings copy = settings_;
              copy.*field = std::move(value);
              apply(Change::settings(std::move(copy)));
            }};
  }
  Binding<quire::Uuid> defaultLayoutBinding();
  Binding<quire::Uuid> layoutBinding(const DisplayRow& row);
  Binding<quire::AppRule::Trigger> triggerBinding(const quire::AppRule& rule);
  Binding<bool> launchBinding(const quire::Workspace& workspace);
  Binding<bool> loginItemBinding();

  // Called after every assignment to a published field.
  ObserverId observe(std::function<void()> changed);
  void stopObserving(ObserverId id);

 private:
  template <class T>
  void publish(T& field, T value) {
    field = std::move(value);
    notify();
  }
  void notify();

  Displays& displayPort_;
  LoginItem& loginItem_;

  quire::Settings settings_;
  std::vector<LayoutOption> layouts_;
  std::vector<quire::Layout> fullLayouts_;
  quire::Uuid defaultLayoutID_ = quire::Uuid::random();  // names no layout until loaded
  std::vector<DisplayRow> displays_;
  std::vector<quire::AppRule> rules_;
  std::vector<quire::Workspace> workspaces_;
  std::optional<std::string> problem_;
  bool loginItemEnabled_ = false;
  std::optional<std::string> loginItemNote_;
  bool syncedFolderEnabled_ = false;
  bool syncedFolderAvailable_ = false;
  std::string meetingStatus_;
  std::vector<std::string> heldHotkeys_;
  std::string configPath_;

  Apply apply_;
  Action revealConfig_;
  Action openDebug_;

  std::vector<std::pair<ObserverId, std::function<void()>>> observers_;
  ObserverId nextObserver_ = 1;
};

}  // namespace tilewick
