/*
 * Changes to the configuration funnel through a single helper that edits the store and then tells
 * the shell, so the rest of the program hears of each edit. Requests from the settings window are
 * dispatched by type, while menu commands arrive as kinds and call the same operations. Work that
 * waits for an alert, a prompt or a window query continues in a callback, which first checks a
 * lifetime token and then looks up the store and services again. Moving the configuration is the
 * exception to the helper: it swaps the whole store and then announces the change itself.
 */
#include "app/shell/settings_actions.hpp"

#include <algorithm>

#include "app/shell/palette_model.hpp"
#include "core/text.hpp"

namespace tilewick {

using Change = SettingsModel::Change;

// The comparison is exact, so an id already declined leaves the list and its order untouched.
void addDeclinedSuggestion(quire::AppConfig& config, const std::string& appId) {
  auto& list = config.declinedRuleSuggestions;
  if (std::find(list.begin(), list.end(), appId) == list.end()) list.push_back(appId);
}

// The shell is held by reference and has to outlive this object. The prompt may be empty, in which
// case saving a workspace from the menu does nothing.
SettingsActions::SettingsActions(ShellContext& shell, WorkspaceNamePrompt askName)
    : shell_(shell), askName_(std::move(askName)) {}
SettingsActions::~SettingsActions() = default;

// Callers pass lambdas that capture locals by reference, so the change has to run before this
// returns. The shell is told afterwards, when the store already holds the new values.
void SettingsActions::update(const std::function<void(quire::AppConfig&)>& change) {
  shell_.store().update(change);
  shell_.configDidChange();
}

// The branch is picked at compile time from the alternative the variant holds. There is no final
// else, so a new alternative without a branch here compiles and is silently ignored.
void SettingsActions::applySettingsChange(const Change& change) {
  std::visit(
      [this](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Change::Settings>) {
          const quire::Settings s = c.value;
          update([&](quire::AppConfig& config) { config.settings = s; });
          // Unset and empty both mean no meeting workspace, and both are logged as "off".
          const std::string meeting = s.meetingWorkspace && !s.meetingWorkspace->empty() ? *s.meetingWorkspace : "off";
          shell_.logger().notice("Settings: drag key " + std::string(s.dragModifier.title()) + ", span " +
                                 std::to_string(static_cast<long>(s.spanDistance)) + " pt, swap " +
                                 (s.swapOnDrop ? "true" : "false") + ", linked edges " +
                                 (s.linkedEdges ? "true" : "false") + ", meeting " + meeting);
        } else if constexpr (std::is_same_v<T, Change::DefaultLayout>) {
          // An id that matches no layout is dropped, so the default can't be pointed at a missing
          // one here.
          if (!shell_.store().config().layoutWithID(c.layoutID)) return;
          const quire::Uuid id = c.layoutID;
          update([&](quire::AppConfig& config) { config.defaultLayoutID = id; });
        } else if constexpr (std::is_same_v<T, Change::Assign>) {
          SnapController* snap = shell_.snap();
          if (!snap) return;
          const auto& screens = snap->screenSnapshot().screens;
          // The request names a display by key, but applyLayout wants its position in the current
          // snapshot: with keys A and B, a request for B passes 1. A display no longer in the
          // snapshot matches nothing, and nothing is applied.
          for (std::size_t i = 0; i < screens.size(); ++i) {
            if (screens[i].key == c.displayKey) {
              shell_.applyLayout(c.layoutID, static_cast<int>(i));
              return;
            }
          }
        } else if constexpr (std::is_same_v<T, Change::RuleTrigger>) {
          // An unknown rule id changes no rule, yet the shell is still told of a change.
          update([&](quire::AppConfig& config) {
            for (auto& rule : config.rules) {
              if (rule.id == c.ruleID) {
                rule.trigger = c.trigger;
                break;
              }
            }
          });
        } else if constexpr (std::is_same_v<T, Change::RemoveRule>) {
          update([&](quire::AppConfig& config) {
            std::erase_if(config.rules, [&](const quire::AppRule& r) { return r.id == c.ruleID; });
          });
        } else if constexpr (std::is_same_v<T, Change::WorkspaceLaunchesApps>) {
          update([&](quire::AppConfig& config) {
            for (auto& w : config.workspaces) {
              if (w.id == c.workspaceID) {
                w.launchMissingApps = c.launches;
                break;
              }
            }
          });
        } else if constexpr (std::is_same_v<T, Change::RemoveWorkspace>) {
          update([&](quire::AppConfig& config) {
            std::erase_if(config.workspaces, [&](const quire::Workspace& w) { return w.id == c.workspaceID; });
          });
        } else if constexpr (std::is_same_v<T, Change::RestoreWorkspace>) {
          restoreWorkspace(c.workspaceID);
        } else if constexpr (std::is_same_v<T, Change::SyncedFolder>) {
          moveConfigLocation(c.enabled);
        } else if constexpr (std::is_same_v<T, Change::ApplyRulesNow>) {
          applyRulesNow();
        }
      },
      change.value);
}

void SettingsActions::revealConfigFile() { shell_.revealFile(shell_.store().url()); }

// Each outcome ends in a refresh of the settings status, even when the configuration stays where
// it is, at once or after the question is answered.
void SettingsActions::moveConfigLocation(bool toSynced) {
  if (toSynced == shell_.store().isInSyncedFolder()) {
    shell_.refreshSettingsStatus();
    return;
  }
  if (!toSynced) {
    // Going back to the local folder asks nothing: the configuration in use is written there.
    moveConfigTo(shell_.localConfigFolder(), false, false);
    return;
  }
  const std::optional<std::string> synced = shell_.syncedFolder();
  if (!synced) {
    AlertRequest off;
    off.message = "The synced folder is off";
    off.informativeText = "There is no synced folder on this computer. Set up Nextcloud, Syncthing (its “Sync” folder) or "
        "Dropbox in your home folder, then turn on “Keep the config in the synced folder” in Settings "
        "› Sync again.";
    shell_.alerts().ask(off);
    shell_.refreshSettingsStatus();
    return;
  }
  // With no configuration in the synced folder there is nothing to choose between, so this
  // computer's is written there without a question.
  if (!shell_.files().exists(*synced + "/" + ConfigStore::fileName)) {
    moveConfigTo(*synced, true, false);
    return;
  }
  AlertRequest ask;
  ask.message = "The synced folder already has a Tilewick config";
  ask.informativeText =
      "Another computer probably saved it. Use it on this computer too, or replace it with this computer's "
      "layouts, rules and workspaces?";
  ask.buttons = {"Use the Synced Folder's", "Replace with This Computer's", "Cancel"};
  // The answer may arrive after this object is gone. The token dies with the object, so a failed
  // lock means `this` must not be touched.
  std::weak_ptr<int> alive = alive_;
  shell_.alerts().ask(ask, [this, alive](const AlertAnswer& answer) {
    if (!alive.lock()) return;
    // What the answer acts on is read again now: the question may have been
    // up for a while, and the configuration edited meanwhile.
    const std::optional<std::string> folder = shell_.syncedFolder();
    // Buttons count from 0 in the order listed: 0 uses the folder's file, 1 replaces it, and
    // anything above, such as Cancel at 2, moves nothing.
    if (answer.button > 1 || !folder || shell_.store().isInSyncedFolder()) {
      shell_.refreshSettingsStatus();
      return;
    }
    // If the file has vanished since the question was asked, answer 0 counts as a replacement and
    // this computer's configuration is written.
    const bool theirs = answer.button == 0 && shell_.files().exists(*folder + "/" + ConfigStore::fileName);
    moveConfigTo(*folder, true, theirs);
  });
}

// The order matters: the old store stops watching first, and its configuration is copied while
// shell_.store() still returns it. Only then does the new store take its place and the shell hear
// of the change.
void SettingsActions::moveConfigTo(const std::string& folder, bool synced, bool keepTheirs) {
  shell_.store().stopWatching();
  shell_.defaults().setBool(ConfigStore::inSyncedFolderKey, synced);
  std::unique_ptr<ConfigStore> fresh = shell_.makeStore(folder);
  if (!keepTheirs) {
    fresh->setConfig(shell_.store().config());
    fresh->save();
  }
  // Read before the move below, which leaves `fresh` null.
  const std::string path = fresh->url();
  shell_.replaceStore(std::move(fresh));
  shell_.configDidChange();
  shell_.logger().notice("Config now at " + path);
  shell_.refreshSettingsStatus();
}

void SettingsActions::makeRuleForFrontApp() {
  const std::optional<RunningApp> front = shell_.applications().frontmost();
  // Nothing happens when no application is in front, when it has no id to key a rule on, or when
  // it is this program itself.
  if (!front || front->appId.empty() || front->pid == shell_.windows().ownPID()) return;
  const RunningApp app = *front;
  const std::string name = app.name.empty() ? app.appId : app.name;
  std::weak_ptr<int> alive = alive_;
  shell_.windows().focusedWindow(app.pid, [this, alive, app, name](std::optional<WindowRef>,
                                                                    std::optional<quire::Rect> frame) {
    if (alive.lock()) ruleForFrontWindow(app, name, frame);
  });
}

void SettingsActions::ruleForFrontWindow(const RunningApp& app, const std::string& name,
                                         std::optional<quire::Rect> frame) {
  SnapController* snap = shell_.snap();
  if (!snap) return;
  const quire::Settings& settings = shell_.store().config().settings;
  std::optional<SnapController::ZonesAnswer> answer;
  if (frame) answer = snap->zonesForFrame(*frame);
  // A negative index is ruled out before the cast, which would turn -1 into a huge number. With
  // two screens only 0 and 1 pass; the rest is treated like a window outside the zones.
  if (!answer || answer->screen < 0 || static_cast<std::size_t>(answer->screen) >= snap->screenSnapshot().screens.size()) {
    AlertRequest alert;
    alert.message = name + "'s window isn't in a zone";
    alert.informativeText = "Snap it into the zone you want first (drag it and " + settings.dragModifier.hint() +
                            ", or press " + settings.hotkeyPrefix.displayString() +
                            " and a number), then choose this again.";
    shell_.alerts().ask(alert);
    return;
  }
  const quire::ScreenInfo& screen = snap->screenSnapshot().screens[static_cast<std::size_t>(answer->screen)];
  quire::AppRule rule;
  rule.id = quire::Uuid::random();
  rule.appId = app.appId;
  rule.appName = name;
  rule.displayKey = screen.key;
  rule.displayName = screen.name;
  rule.zones.assign(answer->zones.begin(), answer->zones.end());
  rule.trigger = quire::AppRule::Trigger::firstWindow;
  update([&](quire::AppConfig& config) { config.upsertRule(rule); });
  shell_.logger().notice("Rule: " + name + " \u2192 " + rule.zoneSummary() + " on " + screen.name);
  AlertRequest done;
  done.message = name + " will open in " + rule.zoneSummary() + " on " + screen.name;
  done.informativeText =
      "This applies to its first window each time it launches. To have every new window go there, or to remove the "
      "rule, use Settings \u203A App Rules.";
  shell_.alerts().ask(done);
}

void SettingsActions::applyRulesNow() {
  if (Automation* automation = shell_.automation()) automation->applyRulesToRunningApps();
}

void SettingsActions::promptSaveWorkspace() {
  if (!askName_) return;
  // The number is the count plus one, so two saved workspaces propose "Workspace 3".
  const std::string proposed = "Workspace " + std::to_string(shell_.store().config().workspaces.size() + 1);
  std::weak_ptr<int> alive = alive_;
  askName_(proposed, [this, alive](std::optional<std::string> answer) {
    // No answer means cancelled and ends here; an empty name goes on and is dropped after
    // trimming.
    if (alive.lock() && answer) saveWorkspaceNamed(*answer);
  });
}

void SettingsActions::saveWorkspaceNamed(const std::string& typed) {
  // Spaces and tabs around the name go, so " Work " is stored as "Work" and a blank entry saves
  // nothing.
  const std::string name = quire::text::trimmed(typed, quire::text::spacesAndTabs);
  if (name.empty()) return;
  // The windows as they are now, once the name is known.
  Automation* automation = shell_.automation();
  if (!automation) return;
  std::weak_ptr<int> alive = alive_;
  automation->captureWorkspace(name, [this, alive](quire::Workspace workspace) {
    if (alive.lock()) saveWorkspace(workspace);
  });
}

void SettingsActions::saveWorkspace(const quire::Workspace& workspace) {
  update([&](quire::AppConfig& config) {
    for (auto& existing : config.workspaces) {
      if (existing.name == workspace.name) {
        quire::Workspace replaced = workspace;
        // The replaced workspace keeps its id, so whatever refers to it by id still finds it, and
        // its launch choice, which is set in the settings rather than captured.
        replaced.id = existing.id;
        replaced.launchMissingApps = existing.launchMissingApps;
        existing = replaced;
        // This leaves only the lambda; the shell is still told of the change.
        return;
      }
    }
    config.workspaces.push_back(workspace);
  });
}

// The id is looked up in the configuration as it is now, so one removed in the meantime restores
// nothing.
void SettingsActions::restoreWorkspace(const quire::Uuid& id) {
  Automation* automation = shell_.automation();
  if (!automation) return;
  for (const auto& w : shell_.store().config().workspaces) {
    if (w.id == id) {
      automation->restoreWorkspace(w);
      return;
    }
  }
}

void SettingsActions::runMenuAction(const StatusMenuAction& action) {
  using Kind = StatusMenuAction::Kind;
  switch (action.kind) {
    case Kind::makeRule: makeRuleForFrontApp(); break;
    case Kind::applyRules: applyRulesNow(); break;
    case Kind::restoreWorkspace: restoreWorkspace(action.id); break;
    case Kind::saveWorkspace: promptSaveWorkspace(); break;
    case Kind::revealConfig: revealConfigFile(); break;
    // Kinds not listed above are ignored here.
    default: break;
  }
}

}  // namespace tilewick
