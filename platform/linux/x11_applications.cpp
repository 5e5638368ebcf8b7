#include "platform/linux/x11_applications.hpp"

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {
namespace {

using namespace std::chrono_literals;

// A reader waits this long at most for the first fill or a catch-up; a dead
// server must not hang the program.
constexpr auto kFirstFillWait = 2000ms;
constexpr auto kCatchUpWait = 1000ms;

}  // namespace

X11Applications::X11Applications()
    : x_(std::make_unique<x11::Connection>()), dataDirs_(xdgDataDirs()), entryWatch_(dataDirs_) {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!x_->ok() || wake_ < 0) {
    ready_ = true;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

X11Applications::~X11Applications() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (wake_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) ::close(wake_);
}

const std::vector<DesktopEntry>& X11Applications::entries() {
  if (!entries_) entries_ = loadDesktopEntries(dataDirs_);
  return *entries_;
}

void X11Applications::run() {
  fill();
  // What changed while the first reads were under way.
  drain();
  publish();
  for (;;) {
    pollfd fds[3] = {{x_->fd(), POLLIN, 0}, {wake_, POLLIN, 0}, {entryWatch_.fd(), POLLIN, 0}};
    ::poll(fds, entryWatch_.fd() >= 0 ? 3 : 2, -1);
    if ((fds[1].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
    }
    if ((fds[2].revents & POLLIN) != 0 && entryWatch_.takeChanges()) {
      // An application installed or removed while we run: names come from
      // the entries as they are now.
      {
        std::lock_guard lock(entriesMutex_);
        entries_.reset();
      }
      for (auto& [w, facts] : windows_) listenWhileUnnamed(w, facts);
    }
    uint64_t wanted = 0;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      wanted = syncWanted_;
    }
    if (!x_->ok()) {
      // The server went away: readers get what is known from now on.
      std::lock_guard lock(mutex_);
      stop_ = true;
      published_.notify_all();
      return;
    }
    // A round trip puts every event the server sent before it in our queue.
    if (wanted != 0) x_->sync();
    drain();
    publish();
    std::lock_guard lock(mutex_);
    syncDone_ = std::max(syncDone_, wanted);
    published_.notify_all();
  }
}

void X11Applications::fill() {
  x_->selectInput(x_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
  syncClientList();
  readActive();
}

void X11Applications::drain() {
  const xcb_atom_t clientList = x_->atom("_NET_CLIENT_LIST");
  const xcb_atom_t active = x_->atom("_NET_ACTIVE_WINDOW");
  const std::set<xcb_atom_t> identifying = {XCB_ATOM_WM_CLASS, x_->atom("_NET_WM_WINDOW_TYPE"),
                                            x_->atom("_GTK_APPLICATION_ID"), x_->atom("_KDE_NET_WM_DESKTOP_FILE"),
                                            x_->atom("_NET_WM_PID")};
  // The reads below are round trips that leave what arrives meanwhile in
  // xcb's queue, where polling the socket never finds it: drain again until
  // a pass reads nothing new.
  for (bool more = true; more;) {
    bool listChanged = false, activeChanged = false;
    std::set<uint32_t> changed;
    x_->drainPropertyChanges([&](const xcb_property_notify_event_t& p) {
      if (p.window == x_->root()) {
        listChanged = listChanged || p.atom == clientList;
        activeChanged = activeChanged || p.atom == active;
      } else if (identifying.count(p.atom) != 0 && windows_.count(p.window) != 0) {
        changed.insert(p.window);
      }
    });
    if (listChanged) syncClientList();
    for (uint32_t w : changed) {
      auto it = windows_.find(w);
      if (it == windows_.end() || !it->second.listening) continue;  // an event from before we stopped
      it->second = describe(w);
      it->second.listening = true;
      listenWhileUnnamed(w, it->second);
    }
    if (activeChanged || listChanged) readActive();
    more = listChanged || activeChanged || !changed.empty();
  }
}

void X11Applications::syncClientList() {
  clientList_ = x_->windowList(x_->root(), "_NET_CLIENT_LIST");
  std::map<uint32_t, WindowFacts> now;
  for (uint32_t w : clientList_) {
    auto it = windows_.find(w);
    if (it != windows_.end()) {
      now.emplace(w, std::move(it->second));
      continue;
    }
    // Later changes of what names the application arrive as events.
    x_->selectInput(w, XCB_EVENT_MASK_PROPERTY_CHANGE);
    WindowFacts facts = describe(w);
    facts.listening = true;
    listenWhileUnnamed(w, facts);
    now.emplace(w, std::move(facts));
  }
  windows_ = std::move(now);
}

void X11Applications::listenWhileUnnamed(uint32_t w, WindowFacts& facts) {
  bool claimed = false;
  if (facts.identity) {
    std::lock_guard lock(entriesMutex_);
    claimed = identifyApp(*facts.identity, entries()).entry.has_value();
  }
  if (claimed == !facts.listening) return;
  if (claimed) {
    // Its name is known: titles may change many times a second, and what
    // names it seldom changes once an entry claims it.
    x_->clearInput(w);
    facts.listening = false;
    return;
  }
  // Claimed no more (its entry went away): what changed meanwhile is read now.
  x_->selectInput(w, XCB_EVENT_MASK_PROPERTY_CHANGE);
  facts = describe(w);
  facts.listening = true;
}

X11Applications::WindowFacts X11Applications::describe(uint32_t w) {
  WindowFacts out;
  out.pid = x_->windowPid(w);
  auto types = x_->atomList(w, "_NET_WM_WINDOW_TYPE");
  out.panel = std::any_of(types.begin(), types.end(), [&](xcb_atom_t t) {
    return t == x_->atom("_NET_WM_WINDOW_TYPE_DOCK") || t == x_->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  });
  auto cls = x_->bytes(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  if (!cls) return out;
  WindowIdentity identity;
  // WM_CLASS: instance NUL class NUL.
  auto nul = cls->find('\0');
  identity.wmInstance = cls->substr(0, nul);
  if (nul != std::string::npos) identity.wmClass = std::string(cls->c_str() + nul + 1);
  identity.gtkApplicationId = x_->bytes(w, x_->atom("_GTK_APPLICATION_ID"), XCB_GET_PROPERTY_TYPE_ANY).value_or("");
  identity.kdeDesktopFile = x_->bytes(w, x_->atom("_KDE_NET_WM_DESKTOP_FILE"), XCB_GET_PROPERTY_TYPE_ANY).value_or("");
  out.identity = std::move(identity);
  return out;
}

void X11Applications::readActive() {
  auto active = x_->cardinal(x_->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
  activeWindow_ = active && *active != 0 ? active : std::nullopt;
}

void X11Applications::publish() {
  Snapshot next;
  std::map<Pid, std::pair<bool, std::optional<WindowIdentity>>> byProcess;
  std::vector<Pid> order;
  for (uint32_t w : clientList_) {
    auto it = windows_.find(w);
    if (it == windows_.end() || !it->second.pid) continue;
    auto [entry, added] = byProcess.try_emplace(*it->second.pid, false, std::nullopt);
    if (added) order.push_back(*it->second.pid);
    entry->second.first = entry->second.first || !it->second.panel;
    if (!entry->second.second) entry->second.second = it->second.identity;
  }
  {
    std::lock_guard lock(entriesMutex_);
    for (Pid pid : order) {
      const auto& [regular, identity] = byProcess[pid];
      RunningApp app;
      app.pid = pid;
      app.regular = regular;
      auto id = identifyApp(identity.value_or(WindowIdentity{}), entries());
      app.appId = id.appId;
      app.name = id.name;
      next.apps.push_back(std::move(app));
    }
  }
  if (activeWindow_) {
    auto it = windows_.find(*activeWindow_);
    next.active = it != windows_.end() ? it->second.pid : x_->windowPid(*activeWindow_);
  }
  std::vector<RunningApp> renamed;
  {
    std::lock_guard lock(mutex_);
    for (const RunningApp& app : next.apps) {
      auto was = std::find_if(snapshot_.apps.begin(), snapshot_.apps.end(),
                              [&](const RunningApp& a) { return a.pid == app.pid; });
      // A process new to us counts too: a reader that asked before we had
      // read its window took it for one without a name.
      if (was == snapshot_.apps.end() || was->appId != app.appId || was->name != app.name) renamed.push_back(app);
    }
    snapshot_ = std::move(next);
    ready_ = true;
    published_.notify_all();
  }
  if (renamed.empty()) return;
  std::lock_guard lock(renamedMutex_);
  if (!renamed_) return;
  for (const RunningApp& app : renamed) renamed_(app);
}

void X11Applications::onRenamed(std::function<void(const RunningApp&)> handler) {
  std::lock_guard lock(renamedMutex_);
  renamed_ = std::move(handler);
}

void X11Applications::clearRenamedHandler() {
  std::lock_guard lock(renamedMutex_);
  renamed_ = nullptr;
}

void X11Applications::catchUp(std::unique_lock<std::mutex>& lock) {
  if (!thread_.joinable() || stop_) return;
  const uint64_t target = ++syncWanted_;
  const uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  published_.wait_for(lock, kCatchUpWait, [&] { return syncDone_ >= target || stop_; });
}

std::vector<RunningApp> X11Applications::running() {
  std::unique_lock lock(mutex_);
  published_.wait_for(lock, kFirstFillWait, [&] { return ready_; });
  return snapshot_.apps;
}

std::optional<RunningApp> X11Applications::byPid(Pid pid) {
  std::unique_lock lock(mutex_);
  published_.wait_for(lock, kFirstFillWait, [&] { return ready_; });
  auto find = [&]() -> std::optional<RunningApp> {
    for (const auto& app : snapshot_.apps) {
      if (app.pid == pid) return app;
    }
    return std::nullopt;
  };
  if (auto app = find(); app && !app->appId.empty()) return app;
  // A process asked for right after its first window appeared, or right
  // after what names it was set: the event may still be on its way.
  catchUp(lock);
  return find();
}

std::optional<RunningApp> X11Applications::frontmost() {
  std::unique_lock lock(mutex_);
  published_.wait_for(lock, kFirstFillWait, [&] { return ready_; });
  if (!snapshot_.active) return std::nullopt;
  for (const auto& app : snapshot_.apps) {
    if (app.pid == *snapshot_.active) return app;
  }
  return std::nullopt;
}

std::optional<std::string> X11Applications::iconPath(const std::string& appId) {
  std::lock_guard lock(entriesMutex_);
  for (const auto& e : entries()) {
    if (e.id == appId) return iconFile(e, dataDirs_);
  }
  return std::nullopt;
}

}  // namespace tilewick
