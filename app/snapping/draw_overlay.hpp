#pragma once
// Drawing where a window goes: a panel over every display dims it, outlines the
// zones and follows a mouse drag with a rectangle whose edges snap to the zones
// and the visible frame. Releasing a big enough rectangle ends the drawing with
// it; a small one, Esc or a right click end it without one. The overlay only
// collects the rectangle; the owner places the window.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "platform/draw_panel.hpp"
#include "platform/logger.hpp"

namespace tilewick {

class DrawView;

class DrawOverlay {
 public:
  // One display, in screen coordinates.
  struct ScreenSpec {
    quire::Rect frame;
    quire::Rect visibleFrame;
    std::map<int64_t, quire::Rect> zones;
  };
  struct Result {
    int displayIndex = 0;  // position in the list given to show
    quire::Rect rect;      // screen coordinates
    friend bool operator==(const Result&, const Result&) = default;
  };
  using Finish = std::function<void(std::optional<Result>)>;
  using ZoneColor = std::function<Rgba(int64_t zoneId)>;

  DrawOverlay(DrawPanels& panels, Logger& logger, ZoneColor zoneColor);
  ~DrawOverlay();
  DrawOverlay(const DrawOverlay&) = delete;
  DrawOverlay& operator=(const DrawOverlay&) = delete;

  // Opens a drawing over the displays; one still open is dismissed first. With no
  // display at all, `finish` hears nothing at once.
  void show(const std::vector<ScreenSpec>& screens, const std::string& appName, ImageRef appIcon, Finish finish);
  // Closes the drawing and hands `result` to its finish; nothing when none is open,
  // so a drawing ends at most once.
  void dismiss(std::optional<Result> result);

  // Open while this is not zero.
  std::size_t panelCount() const { return panels_.size(); }

 private:
  struct Panel {
    std::unique_ptr<DrawView> view;
    std::unique_ptr<DrawPanel> panel;
  };

  DrawPanels& platform_;
  Logger& logger_;
  ZoneColor zoneColor_;
  std::vector<Panel> panels_;
  Finish finish_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The content of one draw panel: its rectangle, in panel coordinates.
class DrawView {
 public:
  static constexpr double snapThreshold = 16;
  static constexpr double minWidth = 80;
  static constexpr double minHeight = 60;

  // `done` ends the drawing: with a rectangle in screen coordinates, or none.
  DrawView(DrawOverlay::ScreenSpec spec, std::string appName, bool hasIcon, const DrawOverlay::ZoneColor& zoneColor,
           Logger& logger, std::function<void(std::optional<quire::Rect>)> done);

  // Where the view's scene goes whenever it changes.
  void setRedisplay(std::function<void(const DrawScene&)> redisplay) { redisplay_ = std::move(redisplay); }

  void mouseDown(quire::Point p);
  void mouseDragged(quire::Point p);
  void mouseUp();
  void keyDown(int keyCode);
  void rightMouseDown();

  DrawScene scene() const;
  const std::optional<quire::Rect>& current() const { return current_; }
  const std::vector<double>& edgesX() const { return edgesX_; }
  const std::vector<double>& edgesY() const { return edgesY_; }

 private:
  DrawOverlay::ScreenSpec spec_;
  std::string appName_;
  bool hasIcon_;
  std::vector<DrawZoneOutline> outlines_;
  Logger& logger_;
  std::function<void(std::optional<quire::Rect>)> done_;
  std::function<void(const DrawScene&)> redisplay_;
  std::optional<quire::Point> start_;
  std::optional<quire::Rect> current_;
  std::vector<double> edgesX_;
  std::vector<double> edgesY_;
};

}  // namespace tilewick
