/*
 * Holds the state the settings window shows and turns a control's edit into a Change for the
 * owner's callable. State arrives through load, the login item's refresh and the small status
 * setters, and publish stores one field and then runs the observers. An edit goes the other way: a
 * binding's setter builds a Change and calls apply, and the field here moves only when new state
 * is loaded. The login item differs, as its setter calls the platform object and reads the state
 * back.
 */
#include "app/ui/settings_model.hpp"

#include <algorithm>

#include "app/window/log.hpp"
#include "app/window/visuals/display_symbol.hpp"
#include "core/text.hpp"

namespace tilewick {

namespace {

// setLoginItem starts its failure text with this same word, which is how a failure is told from
// the other notes. Rewording one means rewording the other, and the matching test in
// SettingsView::generalSection.
constexpr std::string_view kFailurePrefix = "Couldn't";

bool isFailureNote(const std::optional<std::string>& note) {
  return note && std::string_view(*note).substr(0, kFailurePrefix.size()) == kFailurePrefix;
}

// A 2560 by 1440 visible frame gives about 1.78. A height of zero or less gives 16:9 instead of a
// division by zero.
double visibleAspect(const quire::ScreenInfo& screen) {
  const double height = screen.visibleFrame.size.height;
  return height > 0 ? screen.visibleFrame.size.width / height : 16.0 / 9.0;
}

}  // namespace

SettingsModel::SettingsModel(std::string configPath, Apply apply, Action revealConfig, Action openDebug,
                             Displays& displays, LoginItem& loginItem)
    : displayPort_(displays),
      loginItem_(loginItem),
      configPath_(std::move(configPath)),
      apply_(std::move(apply)),
      revealConfig_(std::move(revealConfig)),
      openDebug_(std::move(openDebug)) {
  refreshLoginItem();
}

// Publishes eight fields one after another, so an observer runs eight times and at first sees new
// settings beside old rules and displays. An observer that needs them to agree has to wait until
// load has returned.
void SettingsModel::load(const quire::AppConfig& config, const std::vector<quire::ScreenInfo>& screens,
                         std::optional<std::string> problem) {
  publish(settings_, config.settings);

  std::vector<LayoutOption> options;
  options.reserve(config.layouts.size());
  for (const auto& layout : config.layouts) options.push_back({layout.id, layout.name});
  publish(layouts_, std::move(options));
  publish(fullLayouts_, config.layouts);
  publish(defaultLayoutID_, config.defaultLayoutID);

  std::vector<DisplayRow> rows;
  rows.reserve(screens.size());
  for (const auto& screen : screens) {
    const double aspect = visibleAspect(screen);
    rows.push_back({screen.key, screen.name, config.effectiveLayout(screen.key).id, aspect,
                    displaySymbol(displayPort_, screen.key, aspect)});
  }
  publish(displays_, std::move(rows));

  // The configuration is const, so a copy is sorted. The stable sort keeps rules with equal names
  // in their configuration order.
  std::vector<quire::AppRule> rules = config.rules;
  std::stable_sort(rules.begin(), rules.end(), [](const quire::AppRule& a, const quire::AppRule& b) {
    return quire::text::compareLocalizedIgnoringCase(a.appName, b.appName) < 0;
  });
  publish(rules_, std::move(rules));
  publish(workspaces_, config.workspaces);
  publish(problem_, std::move(problem));
}

void SettingsModel::refreshLoginItem() {
  const LoginItem::Status status = loginItem_.status();
  publish(loginItemEnabled_, status == LoginItem::Status::enabled);
  switch (status) {
    case LoginItem::Status::enabled:
      publish(loginItemNote_, std::optional<std::string>("Opens this copy of the app: " + loginItem_.programPath()));
      break;
    case LoginItem::Status::requiresApproval:
      publish(loginItemNote_,
              std::optional<std::string>("Waiting for approval in Settings › General › Login Items."));
      break;
    case LoginItem::Status::notRegistered:
    case LoginItem::Status::notFound:
      // A failure stays in view until the item turns out on or waiting.
      if (!isFailureNote(loginItemNote_)) publish(loginItemNote_, std::optional<std::string>());
      break;
  }
}

// The switch is set from what the platform reports afterwards, not from the requested value. The
// failure note is published first because refreshLoginItem keeps it when the item is not
// registered or not found.
void SettingsModel::setLoginItem(bool enabled) {
  if (auto failure = loginItem_.setEnabled(enabled)) {
    publish(loginItemNote_, std::optional<std::string>("Couldn't change it: " + *failure));
    log().error("Login item change failed: " + quire::text::escapedForLog(*failure));
  }
  refreshLoginItem();
}

void SettingsModel::setSyncedFolderEnabled(bool enabled) { publish(syncedFolderEnabled_, enabled); }
void SettingsModel::setSyncedFolderAvailable(bool available) { publish(syncedFolderAvailable_, available); }
void SettingsModel::setMeetingStatus(std::string status) { publish(meetingStatus_, std::move(status)); }
void SettingsModel::setHeldHotkeys(std::vector<std::string> keys) { publish(heldHotkeys_, std::move(keys)); }
void SettingsModel::setConfigPath(std::string path) { publish(configPath_, std::move(path)); }

// An empty std::function throws when called, so without a callable this does nothing.
void SettingsModel::apply(const Change& change) const {
  if (apply_) apply_(change);
}

void SettingsModel::revealConfig() const {
  if (revealConfig_) revealConfig_();
}

void SettingsModel::openDebug() const {
  if (openDebug_) openDebug_();
}

Binding<quire::Uuid> SettingsModel::defaultLayoutBinding() {
  return {[this] { return defaultLayoutID_; }, [this](quire::Uuid id) { apply(Change::defaultLayout(id)); }};
}

// The id and key are copied because load replaces the rows. The getter goes on returning the
// layout the row had when the binding was made.
Binding<quire::Uuid> SettingsModel::layoutBinding(const DisplayRow& row) {
  return {[id = row.layoutID] { return id; },
          [this, key = row.key](quire::Uuid id) { apply(Change::assign(key, id)); }};
}

Binding<quire::AppRule::Trigger> SettingsModel::triggerBinding(const quire::AppRule& rule) {
  return {[trigger = rule.trigger] { return trigger; },
          [this, id = rule.id](quire::AppRule::Trigger t) { apply(Change::ruleTrigger(id, t)); }};
}

Binding<bool> SettingsModel::launchBinding(const quire::Workspace& workspace) {
  return {[on = workspace.launchMissingApps] { return on; },
          [this, id = workspace.id](bool on) { apply(Change::workspaceLaunchesApps(id, on)); }};
}

Binding<bool> SettingsModel::loginItemBinding() {
  return {[this] { return loginItemEnabled_; }, [this](bool on) { setLoginItem(on); }};
}

SettingsModel::ObserverId SettingsModel::observe(std::function<void()> changed) {
  const ObserverId id = nextObserver_++;
  observers_.emplace_back(id, std::move(changed));
  return id;
}

void SettingsModel::stopObserving(ObserverId id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void SettingsModel::notify() {
  // By id, so that an observer may start or stop observing while it is told.
  std::vector<ObserverId> ids;
  ids.reserve(observers_.size());
  for (const auto& entry : observers_) ids.push_back(entry.first);
  for (ObserverId id : ids) {
    // Looked up afresh for each id, since the previous callback may have removed entries or made
    // the vector reallocate. Observers added during the round are not in ids and first hear of the
    // next publish.
    auto it = std::find_if(observers_.begin(), observers_.end(), [id](const auto& e) { return e.first == id; });
    if (it == observers_.end() || !it->second) continue;
    const auto changed = it->second;  // the observer may remove itself while it runs
    changed();
  }
}

}  // namespace tilewick
