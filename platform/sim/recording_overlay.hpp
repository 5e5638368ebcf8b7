#pragma once
// Overlay windows that keep what they are told, for tests: the scene, every
// style and outline change, the alpha, the level and the stacking requests.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/overlay_window.hpp"

namespace tilewick {

class RecordingOverlayWindow final : public OverlayWindow {
 public:
  void setScene(const OverlayScene& s) override {
    scene = s;
    for (const auto& z : s.zones) styles[z.id] = z.style;
    calls.push_back("scene");
  }
  void beginChanges() override { ++openChanges; }
  void commitChanges() override {
    --openChanges;
    ++commits;
  }
  void setZoneStyle(int64_t zoneId, const OverlayZoneStyle& style) override {
    styles[zoneId] = style;
    restyled.push_back(zoneId);
  }
  void setSpanOutline(const std::optional<OverlaySpanOutline>& o) override { outline = o; }
  void setIconStrips(const std::vector<OverlayIconStrip>& s) override { strips = s; }
  void setAlpha(double a) override {
    alpha = a;
    calls.push_back(a > 0 ? "alpha 1" : "alpha 0");
  }
  void setLevel(int l) override {
    levelValue = l;
    calls.push_back("level " + std::to_string(l));
  }
  int level() const override { return levelValue; }
  void orderFront() override {
    onScreen = true;
    calls.push_back("front");
  }
  void orderBelow(WindowNumber w) override {
    onScreen = true;
    calls.push_back("below " + std::to_string(w));
  }
  bool isOnScreen() const override { return onScreen; }
  void close() override {
    onScreen = false;
    closed = true;
    calls.push_back("close");
    if (closeCounter) ++*closeCounter;
  }

  OverlayScene scene;
  std::map<int64_t, OverlayZoneStyle> styles;
  std::vector<int64_t> restyled;
  std::optional<OverlaySpanOutline> outline;
  std::vector<OverlayIconStrip> strips;
  std::vector<std::string> calls;
  double alpha = 0;
  int levelValue = 0;
  bool onScreen = false;
  bool closed = false;
  int openChanges = 0;
  int commits = 0;
  int* closeCounter = nullptr;
};

// Hands out recording windows and keeps a pointer to each; a pointer is valid
// while the overlay that owns the window lives. Closes are counted here.
class RecordingOverlayWindows final : public OverlayWindows {
 public:
  std::unique_ptr<OverlayWindow> make() override {
    auto w = std::make_unique<RecordingOverlayWindow>();
    w->closeCounter = &closed;
    made.push_back(w.get());
    return w;
  }
  std::optional<double> backingScale(std::size_t screenIndex) override {
    if (screenIndex < scales.size()) return scales[screenIndex];
    return std::nullopt;
  }

  std::vector<RecordingOverlayWindow*> made;
  std::vector<double> scales;
  int closed = 0;
};

}  // namespace tilewick
