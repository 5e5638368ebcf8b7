#pragma once
// The whole configuration document (config.json): layouts, which display uses
// which, settings, app rules, workspaces and declined rule suggestions.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_rule.hpp"
#include "core/json_support.hpp"
#include "core/layout.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/uuid.hpp"
#include "core/workspace.hpp"

namespace quire {

struct AppConfig {
  static constexpr std::int64_t currentVersion = 2;

  std::int64_t version = currentVersion;
  std::vector<Layout> layouts;  // never empty
  std::map<std::string, Uuid> assignments;  // display key to layout id
  Uuid defaultLayoutID;
  Settings settings;
  std::vector<AppRule> rules;
  std::vector<Workspace> workspaces;
  std::vector<std::string> declinedRuleSuggestions;  // application ids
  std::optional<Uuid> ultrawideLayoutID;

  // `layouts` must not be empty; the default layout is the first unless given.
  AppConfig(std::vector<Layout> layouts, std::map<std::string, Uuid> assignments = {},
            std::optional<Uuid> defaultLayoutID = std::nullopt, Settings settings = {},
            std::vector<AppRule> rules = {}, std::vector<Workspace> workspaces = {});

  // Reading and writing config.json. `encoded` is pretty-printed with sorted
  // keys; it fails only when the document holds a number JSON cannot carry.
  static Result<AppConfig, json::DecodingError> decoded(std::string_view bytes);
  std::optional<std::string> encoded() const;
  static AppConfig decode(const json::Node& node);
  json::Json encode() const;

  // The one-line text shown for a document that cannot be read.
  static std::string loadErrorMessage(const json::DecodingError& error);
  // "layouts › 0 › gap".
  static std::string codingPathText(const std::vector<std::string>& path);

  // The configuration used when there is none: the templates and the ultrawide
  // layout, each with a new id.
  static AppConfig defaultConfig();
  // Brings a version 1 (or older) document up to date; true when it changed.
  bool upgradeToVersion2();
  // Gives the ultrawide layout to wide displays (display key, width ÷ height of
  // the visible frame) that have no layout yet; true when it assigned any.
  bool assignUltrawideLayout(const std::vector<std::pair<std::string, double>>& displays);

  // Lookups. Names ignore case; application ids and display keys compare exactly.
  std::optional<Layout> layoutWithID(const Uuid& id) const;
  std::optional<Layout> layoutNamed(std::string_view name) const;
  std::optional<Workspace> workspaceNamed(std::string_view name) const;
  std::optional<AppRule> ruleForAppId(std::string_view appId) const;
  // The display's assigned layout, else the default layout, else the first.
  Layout effectiveLayout(const std::string& displayKey) const;
  std::vector<std::string> displaysUsingLayout(const Uuid& layoutID, const std::vector<std::string>& displayKeys) const;

  // Edits.
  void assignLayout(const Uuid& layoutID, const std::string& displayKey);
  void upsertLayout(const Layout& layout);
  // Refuses to remove the last layout or an unknown one; repairs references.
  bool removeLayout(const Uuid& layoutID);
  // The rule becomes the only one of its application, at the end of the list.
  void upsertRule(const AppRule& rule);

  friend bool operator==(const AppConfig&, const AppConfig&) = default;

 private:
  const Layout* findLayout(const Uuid& id) const;
};

}  // namespace quire
