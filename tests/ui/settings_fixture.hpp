/*
 * Supplies the settings tests with small builders for layouts, rules and workspaces, a logger that
 * keeps its lines, and a fixture holding a model. The model gets callbacks that append to `sent`
 * or raise a counter, so a test acts on the model and then reads those members. Nothing here
 * applies a sent change: a test that wants one applied has to load the model again.
 */
#pragma once
// A settings model on the simulated desktop with a login item in memory; the
// changes it sends and the lines it logs are recorded.
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/ui/settings_model.hpp"
#include "app/window/log.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_login_item.hpp"

namespace tilewick {

// Readable failures for the changes the model sends.
inline void PrintTo(const SettingsModel::Change& change, std::ostream* os) {
  // Indexed by the variant's position, so the names must stay in the order of the alternatives in
  // Change.
  static const char* const names[] = {"settings",        "defaultLayout",   "assign", "ruleTrigger",
                                      "removeRule",      "workspaceLaunchesApps", "removeWorkspace",
                                      "restoreWorkspace", "syncedFolder",          "applyRulesNow"};
  *os << names[change.value.index()];
}

namespace testing {

// The lock lets lines be added and read from different threads.
class RecordingLogger final : public Logger {
 public:
  void notice(std::string_view line) override { add(false, line); }
  void error(std::string_view line) override { add(true, line); }
  // Returns a copy made under the lock, which later lines do not change. The bool is true for an
  // error.
  std::vector<std::pair<bool, std::string>> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void add(bool isError, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(isError, std::string(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::pair<bool, std::string>> lines_;
};

// The id is random on each call, so two layouts with the same name are still different.
inline quire::Layout gridLayout(const char* name, int columns) {
  return quire::Layout(quire::Uuid::random(), name, quire::GridSpec::evenColumns(columns), 0);
}

// The display is fixed to "display-1", shown as "HDMI-1", and the id comes from the name: "Slack"
// gives "org.example.Slack".
inline quire::AppRule rule(const char* appName, std::vector<std::int64_t> zones = {0},
                           quire::AppRule::Trigger trigger = quire::AppRule::Trigger::firstWindow) {
  quire::AppRule r;
  r.id = quire::Uuid::random();
  r.appId = std::string("org.example.") + appName;
  r.appName = appName;
  r.displayKey = "display-1";
  r.displayName = "HDMI-1";
  r.zones = std::move(zones);
  r.trigger = trigger;
  return r;
}

inline quire::Workspace workspace(std::string name, std::vector<std::string> appIds = {}, bool launch = false) {
  quire::Workspace w;
  w.id = quire::Uuid::random();
  w.name = std::move(name);
  // Each id makes one entry on the left half of the display and stands for both of the entry's
  // first two strings.
  for (auto& id : appIds) w.entries.push_back({id, id, "", "display-1", quire::Rect(0, 0, 0.5, 1)});
  w.launchMissingApps = launch;
  return w;
}

// Two connected displays (the first built in) and a model made for them.
struct SettingsFixture {
  sim::SimDesktop desktop;
  sim::SimLoginItem loginItem;
  std::vector<SettingsModel::Change> sent;
  int reveals = 0;
  int debugOpens = 0;
  // Declared last, so the model goes before the desktop and login item it uses.
  std::unique_ptr<SettingsModel> model;

  SettingsFixture() {
    // The first display has a stable identifier, which is also its key in connectedScreens(). The
    // second has none and goes by "display-2".
    desktop.setScreens({
        {{quire::Rect(0, 0, 1920, 1080), quire::Rect(0, 0, 1920, 1050), "eDP-1", 1},
         "8F2C51A0-0000-4000-8000-00000000A1B2", true},
        {{quire::Rect(1920, 0, 5120, 1440), quire::Rect(1920, 0, 5120, 1440), "HDMI-1", 2}, std::nullopt, false},
    });
    makeModel();
  }

  // Also called by tests that need a model started in another state. It clears neither `sent` nor
  // the counters.
  void makeModel() {
    model = std::make_unique<SettingsModel>(
        "/home/user/.config/Tilewick/config.json", [this](const SettingsModel::Change& c) { sent.push_back(c); },
        [this] { ++reveals; }, [this] { ++debugOpens; }, desktop.displays(), loginItem);
  }

  // Uses the visible rectangle as the full frame too, as for a display without a bar.
  static quire::ScreenInfo screen(std::string key, std::string name, quire::Rect visible) {
    return {visible, visible, std::move(key), std::move(name)};
  }
  std::vector<quire::ScreenInfo> connectedScreens() const {
    return {{quire::Rect(0, 0, 1920, 1080), quire::Rect(0, 0, 1920, 1050), "8F2C51A0-0000-4000-8000-00000000A1B2",
             "eDP-1"},
            screen("display-2", "HDMI-1", quire::Rect(1920, 0, 5120, 1440))};
  }
};

}  // namespace testing
}  // namespace tilewick
