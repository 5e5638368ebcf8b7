#pragma once
// Plain values the window service hands out and takes.
#include <optional>
#include <string>

#include "core/geometry.hpp"
#include "platform/ids.hpp"
#include "platform/window_access.hpp"

namespace tilewick {

// Another application's window as the service found it.
struct WindowRef {
  WindowHandle element;
  Pid pid = 0;
  std::optional<WindowNumber> id;  // absent when unreadable or 0
  friend bool operator==(const WindowRef&, const WindowRef&) = default;
};

struct CapturedWindow {
  WindowRef ref;
  std::string appId;
  std::string appName;
  std::string title;
  quire::Rect frame;
  friend bool operator==(const CapturedWindow&, const CapturedWindow&) = default;
};

struct OnScreenWindow {
  WindowNumber id = 0;
  Pid pid = 0;
  quire::Rect frame;
  friend bool operator==(const OnScreenWindow&, const OnScreenWindow&) = default;
};

// A regular, visible application other than this one that has an application id.
struct AppInfo {
  Pid pid = 0;
  std::string appId;
  std::string name;
  friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

struct WindowObserverHandle {
  WindowCreationSource::ObserverId observer = 0;
  friend bool operator==(const WindowObserverHandle&, const WindowObserverHandle&) = default;
};

}  // namespace tilewick
