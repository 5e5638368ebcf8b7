/*
 * Turns the configuration document into an AppConfig value and back, and answers lookups and edits
 * on that value. Text enters through decoded, which has decode build the value from the parsed
 * JSON; encoded writes what encode returns. Assignments, the default and the ultrawide layout
 * refer to layouts by id, and a loaded document may hold ids that match no layout, so lookups go
 * through findLayout and fall back when it finds nothing. upgradeToVersion2 belongs before
 * assignUltrawideLayout, which does nothing until ultrawideLayoutID names an existing layout.
 */
#include "core/app_config.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quire {

namespace {

template <class T, class F>
std::vector<T> listOr(const json::Node& object, std::string_view key, F&& decodeElement) {
  // An absent key reads as an empty list, so a document written without this section still loads.
  auto n = object.optional(key);
  return n ? n->arrayOf<T>(decodeElement) : std::vector<T>{};
}

template <class T>
json::Json jsonList(const std::vector<T>& items) {
  json::Json list = json::Json::array();
  for (const T& item : items) list.push_back(item.encode());
  return list;
}

template <class T, class Pred>
std::optional<T> firstWhere(const std::vector<T>& items, Pred&& pred) {
  auto it = std::find_if(items.begin(), items.end(), pred);
  if (it == items.end()) return std::nullopt;
  return *it;
}

}  // namespace

// The names without an underscore are the members, and layouts is declared before defaultLayoutID,
// so it is already filled when its front is read. The random id covers an empty list: decode
// builds the value first and checks for emptiness afterwards.
AppConfig::AppConfig(std::vector<Layout> layouts_, std::map<std::string, Uuid> assignments_,
                     std::optional<Uuid> defaultLayoutID_, Settings settings_, std::vector<AppRule> rules_,
                     std::vector<Workspace> workspaces_)
    : layouts(std::move(layouts_)),
      assignments(std::move(assignments_)),
      defaultLayoutID(defaultLayoutID_ ? *defaultLayoutID_ : layouts.empty() ? Uuid::random() : layouts.front().id),
      settings(std::move(settings_)),
      rules(std::move(rules_)),
      workspaces(std::move(workspaces_)) {}

// --- Reading and writing

AppConfig AppConfig::decode(const json::Node& node) {
  // A document without a version counts as current, so upgradeToVersion2 will leave it alone.
  std::int64_t version = currentVersion;
  if (auto n = node.optional("version")) version = n->integer<std::int64_t>();
  // This is the one key read with at rather than optional; the others have a default.
  std::vector<Layout> layouts = node.at("layouts").arrayOf<Layout>(Layout::decode);
  std::map<std::string, Uuid> assignments;
  if (auto n = node.optional("assignments")) {
    for (const auto& [key, value] : n->members()) assignments.emplace(key, value.uuid());
  }
  std::optional<Uuid> defaultLayoutID;
  if (auto n = node.optional("defaultLayoutID")) defaultLayoutID = n->uuid();
  Settings settings;
  if (auto n = node.optional("settings")) settings = Settings::decode(*n);

  // Read in this order so that the first fault in key order is the one reported.
  std::vector<AppRule> rules = listOr<AppRule>(node, "rules", AppRule::decode);
  std::vector<Workspace> workspaces = listOr<Workspace>(node, "workspaces", Workspace::decode);
  AppConfig config(std::move(layouts), std::move(assignments), defaultLayoutID, std::move(settings),
                   std::move(rules), std::move(workspaces));
  // The constructor takes neither the version nor the two fields below, so they are filled in
  // afterwards.
  config.version = version;
  config.declinedRuleSuggestions =
      listOr<std::string>(node, "declinedRuleSuggestions", [](const json::Node& n) { return n.string(); });
  if (auto n = node.optional("ultrawideLayoutID")) config.ultrawideLayoutID = n->uuid();

  // Checked after all keys are read. effectiveLayout calls front() on this list and relies on
  // there being at least one layout.
  if (config.layouts.empty()) node.corrupted("No layouts in config");
  return config;
}

Result<AppConfig, json::DecodingError> AppConfig::decoded(std::string_view bytes) {
  return json::decode(bytes, AppConfig::decode);
}

json::Json AppConfig::encode() const {
  json::Json assigned = json::Json::object();
  for (const auto& [key, id] : assignments) assigned[key] = id.string();
  json::Json j = {
      {"version", version},
      {"layouts", jsonList(layouts)},
      {"assignments", std::move(assigned)},
      {"defaultLayoutID", defaultLayoutID.string()},
      {"settings", settings.encode()},
      {"rules", jsonList(rules)},
      {"workspaces", jsonList(workspaces)},
      {"declinedRuleSuggestions", declinedRuleSuggestions},
  };
  // Without an ultrawide layout the key is left out, which decode reads back as none.
  if (ultrawideLayoutID) j["ultrawideLayoutID"] = ultrawideLayoutID->string();
  return j;
}

std::optional<std::string> AppConfig::encoded() const { return json::encode(encode(), json::Style::pretty); }

std::string AppConfig::codingPathText(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& key : path) {
    if (!out.empty()) out += " \u203A ";
    out += key;
  }
  return out;
}

// Builds the message from where the fault is and what it is. A codingPath of "layouts", "0" with
// the missing key "id" gives: layouts › 0: missing "id".
std::string AppConfig::loadErrorMessage(const json::DecodingError& error) {
  using Kind = json::DecodingError::Kind;
  // The description may quote any amount of the broken file, in any encoding.
  static constexpr size_t limit = 300;
  // Both conditions matter: a dataCorrupted error without invalidJSON concerns well-formed JSON
  // with unusable content, so it goes on to the form with a path.
  if (error.kind == Kind::dataCorrupted && error.invalidJSON) {
    return "Not valid JSON (" +
           (error.description.empty() ? std::string("syntax error") : text::shortened(error.description, limit)) + ")";
  }
  // Key, description and path are each shortened on their own, so a very long description cannot
  // crowd out the path.
  const std::string detail = error.kind == Kind::keyNotFound ? "missing \"" + text::shortened(error.key, limit) + "\""
                                                             : text::shortened(error.description, limit);
  const std::string path = text::shortened(codingPathText(error.codingPath), limit);
  return path.empty() ? detail : path + ": " + detail;
}

// --- Built-in configuration and upgrades

AppConfig AppConfig::defaultConfig() {
  std::vector<Layout> layouts = Layout::templates();
  // Kept in a local because its id is needed after the list has been moved away, and a second call
  // would give another id. Being appended last, it leaves the first template as the default
  // layout.
  const Layout ultrawide = Layout::ultrawide();
  layouts.push_back(ultrawide);
  AppConfig config(std::move(layouts));
  config.ultrawideLayoutID = ultrawide.id;
  return config;
}

bool AppConfig::upgradeToVersion2() {
  // Versions 1, 0 and below are upgraded; 2 and higher return unchanged, so a repeated call does
  // nothing.
  if (version > 1) return false;
  // A layout that already carries the ultrawide name is reused, so the upgrade does not add a
  // second one.
  auto it = std::find_if(layouts.begin(), layouts.end(),
                         [](const Layout& l) { return text::equalsCanonically(l.name, Layout::ultrawideName); });
  Uuid ultrawideID;
  if (it != layouts.end()) {
    ultrawideID = it->id;
  } else {
    layouts.push_back(Layout::ultrawide());
    ultrawideID = layouts.back().id;
  }
  // An id that is already set wins over the one just found or added.
  if (!ultrawideLayoutID) ultrawideLayoutID = ultrawideID;
  version = 2;
  return true;
}

bool AppConfig::assignUltrawideLayout(const std::vector<std::pair<std::string, double>>& displays) {
  if (!ultrawideLayoutID || findLayout(*ultrawideLayoutID) == nullptr) return false;
  bool changed = false;
  for (const auto& [key, aspect] : displays) {
    // The aspect test comes first so that narrow displays never reach emplace. emplace inserts
    // only when the key is absent, so an existing choice is kept, and a second call with the same
    // displays returns false.
    if (aspect >= Layout::ultrawideAspectThreshold && assignments.emplace(key, *ultrawideLayoutID).second) {
      changed = true;
    }
  }
  return changed;
}

// --- Lookups

const Layout* AppConfig::findLayout(const Uuid& id) const {
  // The result points into layouts, and adding or erasing a layout can invalidate it. The callers
  // here copy from it or test it at once.
  auto it = std::find_if(layouts.begin(), layouts.end(), [&](const Layout& l) { return l.id == id; });
  return it == layouts.end() ? nullptr : &*it;
}

std::optional<Layout> AppConfig::layoutWithID(const Uuid& id) const {
  const Layout* found = findLayout(id);
  return found ? std::optional<Layout>(*found) : std::nullopt;
}

std::optional<Layout> AppConfig::layoutNamed(std::string_view name) const {
  // When several names match, the earliest in the list wins.
  return firstWhere(layouts, [&](const Layout& l) { return text::equalsIgnoringCase(l.name, name); });
}

std::optional<Workspace> AppConfig::workspaceNamed(std::string_view name) const {
  return firstWhere(workspaces, [&](const Workspace& w) { return text::equalsIgnoringCase(w.name, name); });
}

std::optional<AppRule> AppConfig::ruleForAppId(std::string_view appId) const {
  return firstWhere(rules, [&](const AppRule& r) { return r.appId == appId; });
}

Layout AppConfig::effectiveLayout(const std::string& displayKey) const {
  if (auto it = assignments.find(displayKey); it != assignments.end()) {
    // An assignment whose layout no longer exists is passed over, and the display is treated as if
    // it had none.
    if (const Layout* assigned = findLayout(it->second)) return *assigned;
  }
  if (const Layout* fallback = findLayout(defaultLayoutID)) return *fallback;
  return layouts.front();
}

std::vector<std::string> AppConfig::displaysUsingLayout(const Uuid& layoutID,
                                                        const std::vector<std::string>& displayKeys) const {
  std::vector<std::string> out;
  for (const std::string& key : displayKeys) {
    // Compares the layout in effect, not the stored assignment, so displays without an assignment
    // count for the default layout. The result keeps the order of displayKeys.
    if (effectiveLayout(key).id == layoutID) out.push_back(key);
  }
  return out;
}

// --- Edits

void AppConfig::assignLayout(const Uuid& layoutID, const std::string& displayKey) {
  // An unknown id is ignored and leaves the display's previous assignment in place.
  if (findLayout(layoutID) != nullptr) assignments[displayKey] = layoutID;
}

void AppConfig::upsertLayout(const Layout& layout) {
  // A known id is replaced in place. That keeps its position, which matters because the first
  // layout is the last fallback, and references by id stay valid.
  auto it = std::find_if(layouts.begin(), layouts.end(), [&](const Layout& l) { return l.id == layout.id; });
  if (it != layouts.end()) {
    *it = layout;
  } else {
    layouts.push_back(layout);
  }
}

bool AppConfig::removeLayout(const Uuid& layoutID) {
  if (layouts.size() < 2) return false;
  auto it = std::find_if(layouts.begin(), layouts.end(), [&](const Layout& l) { return l.id == layoutID; });
  if (it == layouts.end()) return false;
  // Erase before choosing a new default, so that front() is a surviving layout. With layouts A and
  // B and default A, removing A makes B the default.
  layouts.erase(it);
  // Displays that used the removed layout lose their entry and fall back to the default layout.
  std::erase_if(assignments, [&](const auto& entry) { return entry.second == layoutID; });
  if (ultrawideLayoutID == layoutID) ultrawideLayoutID.reset();
  if (defaultLayoutID == layoutID) defaultLayoutID = layouts.front().id;
  return true;
}

void AppConfig::upsertRule(const AppRule& rule) {
  // Removes every rule of the application, whatever its id, so ruleForAppId cannot find an
  // outdated one ahead of the new one.
  std::erase_if(rules, [&](const AppRule& r) { return r.appId == rule.appId; });
  rules.push_back(rule);
}

}  // namespace quire
