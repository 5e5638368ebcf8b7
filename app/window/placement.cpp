/*
 * Puts one window into a target rectangle through blocking window-access calls and reports where
 * it really ended up. placeWindow tries a single combined request first, falls back to the
 * separate steps of the chosen strategy, and then corrects or centres a window that still misses.
 * Its Steps helper times the calls and collects their labels for the result. placementText later
 * turns the result's mode and frames into a phrase, and the rawValue functions and their
 * counterparts convert the enums to text and back.
 */
#include "app/window/placement.hpp"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/window/window_service.hpp"
#include "core/placement.hpp"

namespace tilewick {

namespace {

constexpr double kTolerance = 2.0;

bool finite(quire::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(quire::Size s) { return std::isfinite(s.width) && std::isfinite(s.height); }

// Only a window that is too large counts; one that stays smaller than the target passes as
// resized.
bool overshoots(const quire::Rect& actual, const quire::Rect& target) {
  return actual.size.width > target.size.width + kTolerance || actual.size.height > target.size.height + kTolerance;
}

bool missesPosition(const quire::Rect& actual, const quire::Rect& target) {
  return std::fabs(actual.origin.x - target.origin.x) > kTolerance ||
         std::fabs(actual.origin.y - target.origin.y) > kTolerance;
}

// The calls of one placement, each timed and recorded under its label.
class Steps {
 public:
  Steps(WindowAccess& access, const Clock& clock, WindowHandle window) : ax_(access), clock_(clock), window_(window) {}

  template <class F>
  auto timed(const char* label, F call) {
    Nanos before = clock_.uptimeNanos();
    // A call that returns void has no value to hold while the time is recorded, so it needs its
    // own branch.
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      record(label, before);
    } else {
      auto value = call();
      record(label, before);
      return value;
    }
  }

  void setSize(const char* label, quire::Size size) {
    timed(label, [&] {
      // A size that is not finite is never sent, but the step is still timed and listed.
      if (finite(size)) ax_.setSize(window_, size);
    });
  }
  void setPosition(const char* label, quire::Point origin) {
    timed(label, [&] {
      if (finite(origin)) ax_.setPosition(window_, origin);
    });
  }
  std::optional<quire::Rect> read() { return timed("read", [&] { return WindowService::readFrame(ax_, window_); }); }

  std::string joined() const {
    std::string out;
    for (const auto& s : list_) {
      if (!out.empty()) out += ", ";
      out += s;
    }
    return out;
  }

 private:
  void record(const char* label, Nanos before) {
    Nanos after = clock_.uptimeNanos();
    char buf[64];
    // A call of 12,340,000 ns labelled "move" is recorded as "move 12.3". Text that does not fit
    // the buffer is cut.
    std::snprintf(buf, sizeof buf, "%s %.1f", label, static_cast<double>(after - before) / 1'000'000.0);
    list_.emplace_back(buf);
  }

  WindowAccess& ax_;
  const Clock& clock_;
  WindowHandle window_;
  std::vector<std::string> list_;
};

}  // namespace

std::string_view rawValue(PlacementStrategy strategy) {
  switch (strategy) {
    case PlacementStrategy::moveThenResize:
      return "move \u2192 resize";
    case PlacementStrategy::sizeMoveSize:
      return "resize \u2192 move \u2192 resize";
  }
  return {};
}

std::optional<PlacementStrategy> placementStrategyFromRawValue(std::string_view raw) {
  for (auto s : allPlacementStrategies)
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

std::string_view rawValue(PlacementResult::Mode mode) {
  switch (mode) {
    case PlacementResult::Mode::resized:
      return "resized";
    case PlacementResult::Mode::centredFixedSize:
      return "centred (window can't be resized)";
    case PlacementResult::Mode::centredMinimumSize:
      return "centred (app enforces a minimum size)";
    case PlacementResult::Mode::refused:
      return "refused (the window manager keeps the window where it is)";
  }
  return {};
}

std::optional<PlacementResult::Mode> placementModeFromRawValue(std::string_view raw) {
  using Mode = PlacementResult::Mode;
  for (auto m : {Mode::resized, Mode::centredFixedSize, Mode::centredMinimumSize, Mode::refused})
    if (rawValue(m) == raw) return m;
  return std::nullopt;
}

std::string placementText(const PlacementResult& r) {
  using Mode = PlacementResult::Mode;
  const std::string mode(rawValue(r.mode));
  if ((r.mode != Mode::centredFixedSize && r.mode != Mode::centredMinimumSize) || !r.actual) return mode;
  // Keeps the bracketed reason with its leading space, for example " (window can't be resized)".
  // Both centred texts must contain " (", otherwise substr would throw.
  const std::string why = mode.substr(mode.find(" ("));
  const quire::Rect& a = *r.actual;
  auto near = [](double x, double y) { return std::abs(x - y) <= 1.0; };
  // The place the window would have without any display bounds. A real position more than 1 away
  // from it on an axis means something shifted the window there. With a free x of -50, a window at
  // x 0 and a display starting at 0, movedX holds and "left" is listed.
  const quire::Point free = quire::Placement::centredOrigin(a.size, r.requested, std::nullopt);
  const bool movedX = !near(a.minX(), free.x), movedY = !near(a.minY(), free.y);
  if (r.bounds && (movedX || movedY)) {
    // The edges that moved it off the place it would have had.
    std::vector<std::string> edges;
    if (movedX && near(a.minX(), r.bounds->minX())) edges.emplace_back("left");
    if (movedX && near(a.maxX(), r.bounds->maxX())) edges.emplace_back("right");
    if (movedY && near(a.minY(), r.bounds->minY())) edges.emplace_back("top");
    if (movedY && near(a.maxY(), r.bounds->maxY())) edges.emplace_back("bottom");
    if (!edges.empty()) {
      std::string list = edges.front();
      // The last edge is joined with "and", the ones before it with commas: "left, top and
      // bottom".
      for (size_t i = 1; i < edges.size(); ++i) list += (i + 1 == edges.size() ? " and " : ", ") + edges[i];
      return "kept on the display against its " + list + (edges.size() > 1 ? " edges" : " edge") + why;
    }
  }
  const bool wider = a.width() > r.requested.width() + 1, taller = a.height() > r.requested.height() + 1;
  if (wider && taller) return "from the zone's top-left corner" + why;
  if (wider) return "from the zone's left edge, centred top to bottom" + why;
  if (taller) return "from the zone's top edge, centred side to side" + why;
  return mode;
}

PlacementResult placeWindow(WindowAccess& ax, Applications& apps, const Clock& clock, const WindowRef& window,
                            const quire::Rect& target, PlacementStrategy strategy,
                            const std::optional<quire::Rect>& bounds) {
  using Mode = PlacementResult::Mode;
  const Nanos start = clock.uptimeNanos();
  const WindowHandle win = window.element;
  Steps steps(ax, clock, win);
  PlacementResult result;
  result.requested = target;
  result.bounds = bounds;
  result.strategy = strategy;

  // Comparing with true makes an unknown answer count as off. The setting is turned off only if it
  // was on, and is turned on again near the end, so an early return added in between would have to
  // restore it too.
  const bool euiWasOn = steps.timed("check-eui", [&] { return ax.enhancedUserInterface(window.pid); }) == true;
  if (euiWasOn) steps.timed("eui-off", [&] { ax.setEnhancedUserInterface(window.pid, false); });
  // A maximised window ignores moves; clear the state before anything is set.
  // Resizability is asked afterwards: some managers (xfwm4, marco) withhold
  // the resize action while a window is maximised.
  if (ax.maximized(win) == true) {
    steps.timed("unmaximize", [&] { ax.unmaximize(win); });
    result.unmaximized = steps.read();
  }
  const bool resizable = steps.timed("check-resizable", [&] { return ax.sizeSettable(win); }) == true;

  // A manager that refused a move refuses the next ones too: no step after
  // it, and no size blamed on the application.
  auto moved = [&](const char* label, quire::Point origin) {
    steps.setPosition(label, origin);
    return !ax.moveRefused(win);
  };
  if (resizable) {
    bool refused = false, placed = false;
    // Position and size in one request: a manager that honours it answers
    // once, and the strategy's steps run only when that answer misses.
    if (finite(target.origin) && finite(target.size)) {
      auto answer = steps.timed("move+resize", [&] { return ax.setFrame(win, target); });
      refused = ax.moveRefused(win);
      // The combined request counts only if the manager let the window move, answered with a
      // frame, and that frame is within tolerance. The answer then serves as the final frame and
      // no further step runs.
      if (!refused && answer && !overshoots(*answer, target) && !missesPosition(*answer, target)) {
        result.actual = answer;
        placed = true;
      }
    }
    // In either order a refused move skips the resize that would follow it.
    if (!placed && !refused) {
      if (strategy == PlacementStrategy::sizeMoveSize) {
        steps.setSize("resize", target.size);
        refused = !moved("move", target.origin);
        if (!refused) steps.setSize("resize", target.size);
      } else {
        refused = !moved("move", target.origin);
        if (!refused) steps.setSize("resize", target.size);
      }
    }
    result.mode = refused ? Mode::refused : Mode::resized;
    if (!placed) result.actual = steps.read();
    if (!placed && result.actual && overshoots(*result.actual, target)) {
      if (!refused) {
        steps.setSize("fix-resize", target.size);
        // A failed read keeps the earlier frame, so result.actual still holds a value for the
        // dereferences below.
        if (auto again = steps.read()) result.actual = again;
      }
      // A manager that keeps windows on the screen (icewm) refuses the zone's
      // place for a window wider than the zone; the centred place fits.
      if (overshoots(*result.actual, target) &&
          (moved("centre", quire::Placement::centredOrigin(result.actual->size, target, bounds)) || !refused)) {
        if (auto again = steps.read()) result.actual = again;
        result.mode = Mode::centredMinimumSize;
      }
    }
    // Limited to the resized mode because a centred window is meant to lie off the target's
    // origin. The correction is tried once, and the frame read afterwards is reported even if it
    // still misses.
    if (!placed && result.actual && result.mode == Mode::resized && missesPosition(*result.actual, target)) {
      steps.setPosition("fix-move", target.origin);
      if (auto again = steps.read()) result.actual = again;
    }
  } else {
    result.mode = Mode::centredFixedSize;
    // The centred place depends on the window's own size, so without a frame nothing is moved: the
    // mode stays centredFixedSize and result.actual stays empty.
    if (auto frame = steps.read()) {
      if (!moved("move", quire::Placement::centredOrigin(frame->size, target, bounds))) result.mode = Mode::refused;
      result.actual = steps.read();
    }
  }

  if (euiWasOn) steps.timed("eui-on", [&] { ax.setEnhancedUserInterface(window.pid, true); });
  result.millis = static_cast<double>(clock.uptimeNanos() - start) / 1'000'000.0;

  auto app = apps.byPid(window.pid);
  // An unknown application, or one with an empty name, is reported by its process id, such as "pid
  // 4321".
  result.appName = app && !app->name.empty() ? app->name : "pid " + std::to_string(window.pid);
  if (app && !app->appId.empty()) result.appId = app->appId;
  result.steps = steps.joined();
  return result;
}

}  // namespace tilewick
