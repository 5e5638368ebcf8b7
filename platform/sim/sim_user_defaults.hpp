/*
 * Both kinds of value share one map, so a key holds either a bool or a string, and writing the
 * other kind replaces it. Reads check the kind and convert nothing: after setString("a", "true"),
 * boolValue("a") is empty.
 */
#pragma once
// User defaults in memory.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/user_defaults.hpp"

namespace tilewick::sim {

class SimUserDefaults final : public UserDefaults {
 public:
  std::optional<bool> boolValue(const std::string& key) override {
    auto it = values.find(key);
    if (it == values.end() || !std::holds_alternative<bool>(it->second)) return std::nullopt;
    return std::get<bool>(it->second);
  }
  std::optional<std::string> stringValue(const std::string& key) override {
    auto it = values.find(key);
    if (it == values.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
  }
  void setBool(const std::string& key, bool value) override { values[key] = value; }
  void setString(const std::string& key, const std::string& value) override { values[key] = value; }
  // The setters neither set nor clear the failure, and they store values even while there is one.
  std::optional<std::string> problem() const override { return failure; }

  std::map<std::string, std::variant<bool, std::string>> values;
  std::optional<std::string> failure;
};

}  // namespace tilewick::sim
