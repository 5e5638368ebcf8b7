#pragma once
// A named, saved set of window placements that can be restored later.
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/json_support.hpp"
#include "core/uuid.hpp"

namespace quire {

struct Workspace {
  // One saved window.
  struct Entry {
    std::string appId;
    std::string appName;
    std::string title;  // may be empty
    std::string displayKey;
    // Fractions of the display's visible frame; x from the left, y from the top.
    Rect rect;

    static Entry decode(const json::Node& node);
    json::Json encode() const;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  Uuid id;
  std::string name;
  std::vector<Entry> entries;  // in capture order
  bool launchMissingApps = false;

  static Workspace decode(const json::Node& node);
  json::Json encode() const;
  friend bool operator==(const Workspace&, const Workspace&) = default;
};

}  // namespace quire
