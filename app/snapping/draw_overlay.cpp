/*
 * Runs a drawing across all displays, with one DrawView and one platform panel for each. Panel
 * events go to the view, which turns a drag into a snapped rectangle and sends a new scene back to
 * its panel. When a view is done, its callback reaches dismiss, which closes every panel and
 * passes the result to the finish function. Views work in panel coordinates, and results leave in
 * screen coordinates. A non-empty panels_ means a drawing is open and the crosshair is pushed.
 */
#include "app/snapping/draw_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/snapping/overlay_panel.hpp"
#include "core/draw_snap.hpp"

namespace tilewick {
namespace {

constexpr int kEscapeKeyCode = 53;
constexpr Rgba kDim{0, 0, 0, 0.28};
constexpr double kZoneOutlineAlpha = 0.55;
constexpr double kPromptBelowTop = 60;

}  // namespace

// ---- DrawView ----

DrawView::DrawView(DrawOverlay::ScreenSpec spec, std::string appName, bool hasIcon,
                   const DrawOverlay::ZoneColor& zoneColor, Logger& logger,
                   std::function<void(std::optional<quire::Rect>)> done)
    : spec_(std::move(spec)), appName_(std::move(appName)), hasIcon_(hasIcon), logger_(logger),
      done_(std::move(done)) {
  // Moves screen coordinates to the panel's origin: with a frame starting at x 1920, a zone at
  // 2000 lands at 80.
  const double dx = -spec_.frame.origin.x;
  const double dy = -spec_.frame.origin.y;
  std::vector<quire::Rect> zoneRects;
  for (const auto& [id, rect] : spec_.zones) {
    const quire::Rect moved = rect.offsetBy(dx, dy);
    zoneRects.push_back(moved);
    const Rgba color = zoneColor ? zoneColor(id) : Rgba{};
    outlines_.push_back({moved, color.withAlpha(kZoneOutlineAlpha)});
  }
  quire::DrawSnap::Edges edges = quire::DrawSnap::edges(zoneRects, spec_.visibleFrame.offsetBy(dx, dy));
  edgesX_ = std::move(edges.xs);
  edgesY_ = std::move(edges.ys);
}

// Starts a new drag and drops the last rectangle, so the scene shows the prompt again until the
// pointer is dragged.
void DrawView::mouseDown(quire::Point p) {
  logger_.notice("Draw: mouse down");
  start_ = p;
  current_.reset();
  if (redisplay_) redisplay_(scene());
}

void DrawView::mouseDragged(quire::Point p) {
  if (!start_) return;
  // The smaller coordinate is the origin whichever way the drag goes: from (300, 400) to (100,
  // 250) gives origin (100, 250) and size 200 by 150.
  const quire::Rect raw(std::min(p.x, start_->x), std::min(p.y, start_->y), std::fabs(p.x - start_->x),
                        std::fabs(p.y - start_->y));
  current_ = quire::DrawSnap::snapRect(edgesX_, edgesY_, raw, snapThreshold);
  if (redisplay_) redisplay_(scene());
}

void DrawView::mouseUp() {
  // `done` may destroy this view: copy it and touch nothing afterwards.
  const auto done = done_;
  // The size is tested after snapping, and both sides must reach their minimum. A click without a
  // drag has no rectangle and ends as cancelled, logged as 0 by 0.
  if (current_ && current_->width() >= minWidth && current_->height() >= minHeight) {
    done(current_->offsetBy(spec_.frame.origin.x, spec_.frame.origin.y));
    return;
  }
  const long long w = current_ ? quire::wholePoints(current_->width()).value_or(0) : 0;
  const long long h = current_ ? quire::wholePoints(current_->height()).value_or(0) : 0;
  logger_.notice("Draw: released without a big enough rectangle (" + std::to_string(w) + "\u00D7" +
                 std::to_string(h) + "); cancelled");
  done(std::nullopt);
}

void DrawView::keyDown(int keyCode) {
  if (keyCode != kEscapeKeyCode) return;
  // Copied for the same reason as in mouseUp: the call may destroy this view along with its done_.
  const auto done = done_;
  done(std::nullopt);
}

void DrawView::rightMouseDown() {
  const auto done = done_;
  done(std::nullopt);
}

DrawScene DrawView::scene() const {
  DrawScene s;
  s.dim = kDim;
  s.zones = outlines_;
  s.rectangle = current_;
  if (current_) {
    s.label = {OverlayPanel::sizeText(current_->width(), current_->height()),
               {current_->midX(), current_->midY()}, false};
  } else {
    // The part of the display above the visible frame. With a frame 1080 high at 0 and a visible
    // top of 1055 it is 25, so the prompt sits at 1080 - 25 - 60 = 995.
    const double topStrip = spec_.frame.maxY() - spec_.visibleFrame.maxY();
    s.label = {"Drag to place " + appName_ + "\u2019s window \u00B7 Esc to cancel",
               {spec_.frame.width() / 2, spec_.frame.height() - topStrip - kPromptBelowTop}, hasIcon_};
  }
  return s;
}

// ---- DrawOverlay ----

DrawOverlay::DrawOverlay(DrawPanels& panels, Logger& logger, ZoneColor zoneColor)
    : platform_(panels), logger_(logger), zoneColor_(std::move(zoneColor)), finish_([](std::optional<Result>) {}) {}

// Cleans up without calling the finish function, unlike dismiss.
DrawOverlay::~DrawOverlay() {
  if (panels_.empty()) return;
  for (Panel& p : panels_) p.panel->close();
  panels_.clear();
  platform_.popCursor();
}

void DrawOverlay::show(const std::vector<ScreenSpec>& screens, const std::string& appName, ImageRef appIcon,
                       Finish finish) {
  // An earlier drawing hears its end, without a result, before the new one is set up.
  dismiss(std::nullopt);
  if (screens.empty()) {
    // Nothing to draw on: the drawing ends before it begins, leaving nothing behind.
    if (finish) finish(std::nullopt);
    return;
  }
  finish_ = finish ? std::move(finish) : [](std::optional<Result>) {};
  const quire::Point pointer = platform_.pointerLocation();
  const std::weak_ptr<bool> alive = alive_;
  bool keyTaken = false;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const auto index = static_cast<int>(i);
    auto done = [this, alive, index](std::optional<quire::Rect> r) {
      // A view can call this from a copy it holds, so the overlay is checked before it is touched.
      if (alive.expired()) return;
      dismiss(r ? std::optional<Result>(Result{index, *r}) : std::nullopt);
    };
    Panel entry;
    entry.view = std::make_unique<DrawView>(screens[i], appName, appIcon != nullptr, zoneColor_, logger_, done);
    // The view lives on the heap, so this pointer stays valid when entry is moved into panels_
    // below.
    DrawView* view = entry.view.get();
    DrawPanelEvents events;
    events.mouseDown = [view](quire::Point p) { view->mouseDown(p); };
    events.mouseDragged = [view](quire::Point p) { view->mouseDragged(p); };
    events.mouseUp = [view](quire::Point) { view->mouseUp(); };
    events.rightMouseDown = [view] { view->rightMouseDown(); };
    events.keyDown = [view](int keyCode) { view->keyDown(keyCode); };
    entry.panel = platform_.make(screens[i].frame, appIcon, std::move(events));
    DrawPanel* panel = entry.panel.get();
    view->setRedisplay([panel](const DrawScene& scene) { panel->setScene(scene); });
    panel->setScene(view->scene());
    if (screens[i].frame.contains(pointer)) {
      panel->takeKeyboard();
      keyTaken = true;
    }
    panels_.push_back(std::move(entry));
  }
  // The pointer is on no display: Esc must still reach a panel.
  if (!keyTaken) panels_.front().panel->takeKeyboard();
  // Pushed once per drawing, however many panels there are; dismiss or the destructor pops it
  // once.
  platform_.pushCrosshair();
}

// The order matters. The panels leave panels_ first, so a nested call finds nothing open and
// returns. The finish function is swapped out and runs last, when views and panels are gone, so it
// may open a new drawing at once.
void DrawOverlay::dismiss(std::optional<Result> result) {
  if (panels_.empty()) return;
  std::vector<Panel> closing = std::move(panels_);
  panels_.clear();
  for (Panel& p : closing) p.panel->close();
  platform_.popCursor();
  Finish previous = std::exchange(finish_, [](std::optional<Result>) {});
  closing.clear();
  previous(result);
}

}  // namespace tilewick
