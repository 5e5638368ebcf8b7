#pragma once
// The displays of an X11 session: RandR 1.5 monitors with their work areas.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/displays.hpp"
#include "platform/execution.hpp"

class QSocketNotifier;

namespace tilewick {

namespace x11 {
class Connection;
struct Monitor;
}  // namespace x11

// Lives on the main thread; needs a QCoreApplication for change notification.
class X11Displays final : public Displays {
 public:
  explicit X11Displays(Scheduler& scheduler);
  ~X11Displays() override;

  std::vector<PlatformScreen> screens() override;
  std::optional<std::string> uuid(uint32_t displayNumber) override;
  bool isBuiltIn(uint32_t displayNumber) override;
  std::optional<bool> edgeTilingSetting() override;
  void onChange(std::function<void()>) override;

 private:
  bool isWorkAreaAtom(uint32_t atom);
  void readDesktopWorkArea();
  void pump();
  std::optional<x11::Monitor> monitor(uint32_t displayNumber);
  std::vector<std::string> outputNames(const x11::Monitor&);
  std::optional<std::string> edid(const x11::Monitor&);

  Scheduler& scheduler_;
  std::unique_ptr<x11::Connection> x_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::function<void()>> listeners_;
  std::optional<TimerId> pending_;
  std::optional<std::optional<bool>> edgeTiling_;
  uint32_t desktopWorkArea_ = 0;  // GTK's work-area property of the current desktop
  // Monitors changed since the last notice (else only work areas did), and
  // the screens as last told.
  bool monitorsChanged_ = false;
  std::optional<std::vector<PlatformScreen>> told_;
};

// The number a monitor goes by: stable across restarts for one connector name.
uint32_t displayNumberForName(const std::string& monitorName);

// The monitor name stored in an EDID block, if it has one.
std::optional<std::string> edidMonitorName(const std::string& edid);

// A name-based UUID of the EDID bytes, upper case.
std::string displayUuidFromEdid(const std::string& edid);

}  // namespace tilewick
