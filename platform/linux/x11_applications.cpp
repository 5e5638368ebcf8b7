#include "platform/linux/x11_applications.hpp"

#include <algorithm>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

X11Applications::X11Applications() : x_(std::make_unique<x11::Connection>()), dataDirs_(xdgDataDirs()) {}

X11Applications::~X11Applications() = default;

const std::vector<DesktopEntry>& X11Applications::entries() {
  if (!entries_) entries_ = loadDesktopEntries(dataDirs_);
  return *entries_;
}

RunningApp X11Applications::describe(Pid pid, const std::vector<uint32_t>& windows) {
  RunningApp app;
  app.pid = pid;
  app.regular = false;
  WindowIdentity identity;
  bool identified = false;
  for (uint32_t w : windows) {
    auto types = x_->atomList(w, "_NET_WM_WINDOW_TYPE");
    bool panel = std::any_of(types.begin(), types.end(), [&](xcb_atom_t t) {
      return t == x_->atom("_NET_WM_WINDOW_TYPE_DOCK") || t == x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    });
    app.regular = app.regular || !panel;
    if (identified) continue;
    auto cls = x_->bytes(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!cls) continue;
    identified = true;
    // WM_CLASS: instance NUL class NUL.
    auto nul = cls->find('\0');
    identity.wmInstance = cls->substr(0, nul);
    if (nul != std::string::npos) identity.wmClass = std::string(cls->c_str() + nul + 1);
    identity.gtkApplicationId = x_->bytes(w, x_->atom("_GTK_APPLICATION_ID"), XCB_GET_PROPERTY_TYPE_ANY).value_or("");
    identity.kdeDesktopFile =
        x_->bytes(w, x_->atom("_KDE_NET_WM_DESKTOP_FILE"), XCB_GET_PROPERTY_TYPE_ANY).value_or("");
  }
  auto id = identifyApp(identity, entries());
  app.appId = id.appId;
  app.name = id.name;
  return app;
}

std::vector<RunningApp> X11Applications::running() {
  std::lock_guard lock(mutex_);
  std::vector<RunningApp> out;
  if (!x_->ok()) return out;
  // Processes in the order their first window joined the client list.
  std::vector<std::pair<Pid, std::vector<uint32_t>>> byProcess;
  for (uint32_t w : x_->windowList(x_->root(), "_NET_CLIENT_LIST")) {
    auto pid = x_->windowPid(w);
    if (!pid) continue;
    auto it = std::find_if(byProcess.begin(), byProcess.end(), [&](const auto& p) { return p.first == *pid; });
    if (it == byProcess.end()) {
      byProcess.push_back({*pid, {w}});
    } else {
      it->second.push_back(w);
    }
  }
  for (const auto& [pid, windows] : byProcess) out.push_back(describe(pid, windows));
  return out;
}

std::optional<RunningApp> X11Applications::byPid(Pid pid) {
  for (auto& app : running()) {
    if (app.pid == pid) return app;
  }
  return std::nullopt;
}

std::optional<RunningApp> X11Applications::frontmost() {
  std::optional<Pid> pid;
  {
    std::lock_guard lock(mutex_);
    if (!x_->ok()) return std::nullopt;
    auto active = x_->cardinal(x_->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (!active || *active == 0) return std::nullopt;
    pid = x_->windowPid(*active);
  }
  if (!pid) return std::nullopt;
  return byPid(*pid);
}

std::optional<std::string> X11Applications::iconPath(const std::string& appId) {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries()) {
    if (e.id == appId) return iconFile(e, dataDirs_);
  }
  return std::nullopt;
}

}  // namespace tilewick
