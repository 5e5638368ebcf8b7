/*
 * Reads and writes a workspace and its entries as JSON. Each decode and encode pair must use the
 * same keys, or saved data is not found again; the application id is stored under "bundleID". The
 * workspace methods hand each entry to the entry's own pair.
 */
#include "core/workspace.hpp"

namespace quire {

Workspace::Entry Workspace::Entry::decode(const json::Node& node) {
  Entry e;
  e.appId = node.at("bundleID").string();
  e.appName = node.at("appName").string();
  e.title = node.at("title").string();
  e.displayKey = node.at("displayKey").string();
  e.rect = node.at("rect").rect();
  return e;
}

json::Json Workspace::Entry::encode() const {
  return {{"bundleID", appId},
          {"appName", appName},
          {"title", title},
          {"displayKey", displayKey},
          {"rect", json::rectJson(rect)}};
}

Workspace Workspace::decode(const json::Node& node) {
  Workspace w;
  w.id = node.at("id").uuid();
  w.name = node.at("name").string();
  w.entries = node.at("entries").arrayOf<Entry>(Entry::decode);
  w.launchMissingApps = node.at("launchMissingApps").boolean();
  return w;
}

json::Json Workspace::encode() const {
  // Starts as an array, so a workspace without entries still writes a list.
  json::Json list = json::Json::array();
  for (const Entry& e : entries) list.push_back(e.encode());
  return {{"id", id.string()}, {"name", name}, {"entries", std::move(list)}, {"launchMissingApps", launchMissingApps}};
}

}  // namespace quire
