#pragma once
// The connected displays.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"

namespace tilewick {

struct PlatformScreen {
  quire::Rect frame, visibleFrame;  // screen coordinates, bottom-left origin
  std::string name;
  std::optional<uint32_t> displayNumber;
  bool operator==(const PlatformScreen&) const = default;
};

class Displays {
 public:
  virtual ~Displays() = default;
  virtual std::vector<PlatformScreen> screens() = 0;  // primary first
  virtual std::optional<std::string> uuid(uint32_t displayNumber) = 0;
  virtual bool isBuiltIn(uint32_t displayNumber) = 0;
  // The desktop's own edge tiling switch; nothing when unknown.
  virtual std::optional<bool> edgeTilingSetting() = 0;
  virtual void onChange(std::function<void()>) = 0;  // coalesced, main thread
};

}  // namespace tilewick
