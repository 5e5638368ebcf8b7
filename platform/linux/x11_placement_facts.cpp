#include "platform/linux/x11_placement_facts.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace tilewick::x11 {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Placements come to the same few windows: the ones used last.
constexpr size_t kWatched = 8;
// A window whose facts keep changing is read again at most this often.
constexpr auto kRereadGap = 2ms;

// Sequence numbers wrap: a comes before b when the distance says so.
bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

PlacementFactsWatch::PlacementFactsWatch() {
  if (!x_.ok()) return;
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return;
  for (const char* name : {"_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                           "_GTK_FRAME_EXTENTS"}) {
    readProperties_.push_back(x_.atom(name));
  }
  readProperties_.push_back(XCB_ATOM_WM_NORMAL_HINTS);
  clientList_ = x_.atom("_NET_CLIENT_LIST");
  activeWindow_ = x_.atom("_NET_ACTIVE_WINDOW");
  // The client list, the screen's size and the monitors: every window's facts
  // depend on them.
  x_.selectInput(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  if (x_.randrEventBase() != 0) {
    xcb_randr_select_input(x_.raw(), x_.root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  x_.flush();
  thread_ = std::thread([this] { run(); });
}

PlacementFactsWatch::~PlacementFactsWatch() {
  stopping_ = true;
  if (wake_ >= 0) wake();
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) ::close(wake_);
}

std::optional<PlacementFactsWatch::Known> PlacementFactsWatch::current(xcb_window_t client) {
  return served(client, false);
}

std::optional<PlacementFactsWatch::Known> PlacementFactsWatch::currentIfActive(xcb_window_t client) {
  return served(client, true);
}

std::optional<PlacementFactsWatch::Known> PlacementFactsWatch::served(xcb_window_t client, bool onlyIfActive) {
  if (!thread_.joinable()) return std::nullopt;
  // The thread holds the lock while it reads: a caller does not wait for
  // that round trip, it makes its own.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock) return std::nullopt;
  // Whatever has reached the connection counts. The events taken here are
  // gone from the socket the thread waits on: it is told of the reads they
  // call for.
  drain();
  if (toRead_) {
    toRead_ = false;
    wake();
  }
  // Nothing is heard on a broken connection any more.
  if (xcb_connection_has_error(x_.raw())) return std::nullopt;
  if (onlyIfActive && active_ != client) return std::nullopt;
  auto it = entries_.find(client);
  if (it == entries_.end() || it->second.state != Entry::State::current) return std::nullopt;
  Entry& e = it->second;
  e.used = SteadyClock::now();
  return Known{e.facts, e.prepared, e.ancestors.back()};
}

void PlacementFactsWatch::watch(xcb_window_t client) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(wantedMutex_);
    wanted_.push_back(client);
  }
  wake();
}

void PlacementFactsWatch::wake() {
  const uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void PlacementFactsWatch::run() {
  while (!stopping_) {
    std::vector<xcb_window_t> wanted;
    {
      std::lock_guard lock(wantedMutex_);
      wanted.swap(wanted_);
    }
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      take(std::move(wanted));
      drain();
      toRead_ = false;
      if (xcb_connection_has_error(x_.raw())) return;
      // One read per turn: the events that came with it are handled first.
      const auto now = SteadyClock::now();
      auto next = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.state == Entry::State::current || it->second.state == Entry::State::unusable) continue;
        const auto due = it->second.read + kRereadGap;
        if (due <= now) {
          next = it;
          break;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        timeout = timeout < 0 ? static_cast<int>(wait) : std::min(timeout, static_cast<int>(wait));
      }
      if (next != entries_.end()) {
        read(next->first, next->second);
        continue;
      }
      if (!active_ && !entries_.empty()) {
        readActive();
        continue;
      }
    }
    pollfd p[2] = {{x_.fd(), POLLIN, 0}, {wake_, POLLIN, 0}};
    ::poll(p, 2, timeout);
    if ((p[1].revents & POLLIN) != 0) {
      uint64_t n = 0;
      (void)!::read(wake_, &n, sizeof n);
    }
  }
}

void PlacementFactsWatch::take(std::vector<xcb_window_t> wanted) {
  const auto now = SteadyClock::now();
  for (xcb_window_t w : wanted) {
    auto [it, added] = entries_.try_emplace(w);
    it->second.used = now;
    if (!added || entries_.size() <= kWatched) continue;
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    letGo(oldest->first, oldest->second);
    entries_.erase(oldest);
  }
}

void PlacementFactsWatch::letGo(xcb_window_t client, const Entry& entry) {
  x_.clearInput(client);
  for (xcb_window_t a : entry.ancestors) x_.clearInput(a);
  frameWindows_.erase(client);
  x_.flush();
}

void PlacementFactsWatch::staleAll() {
  for (auto& [w, e] : entries_) {
    if (e.state == Entry::State::current) e.state = Entry::State::stale;
  }
  toRead_ = true;
}

void PlacementFactsWatch::read(xcb_window_t client, Entry& entry) {
  entry.read = SteadyClock::now();
  // Events sent from here on may be missing from what is read: the reads
  // start with the client's ancestors.
  const auto start = xcb_get_input_focus(x_.raw());
  xcb_discard_reply(x_.raw(), start.sequence);
  // The client's ancestors up to the manager's frame window: a move of any
  // of them moves the client.
  std::vector<xcb_window_t> ancestors;
  for (xcb_window_t w = client; ancestors.size() < 8;) {
    auto parent = x_.parent(w);
    if (!parent || *parent == XCB_WINDOW_NONE || *parent == x_.root()) break;
    ancestors.push_back(*parent);
    w = *parent;
  }
  for (xcb_window_t a : entry.ancestors) {
    if (std::find(ancestors.begin(), ancestors.end(), a) == ancestors.end()) x_.clearInput(a);
  }
  entry.ancestors = ancestors;
  // The frame window is the one just found; the reads check that the client
  // is still where it was found.
  if (ancestors.empty()) {
    frameWindows_.erase(client);
  } else {
    frameWindows_[client] = FrameWindow{ancestors.back(), ancestors.front(), std::nullopt};
  }
  // Heard from before anything is read: what the reads miss, the events tell.
  x_.selectInput(client, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  for (xcb_window_t a : ancestors) x_.selectInput(a, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  const auto question = reads_.askPlacement(client);
  const auto marker = xcb_get_input_focus(x_.raw());
  entry.firstRead = start.sequence;
  entry.lastRead = marker.sequence;
  xcb_discard_reply(x_.raw(), marker.sequence);
  entry.facts = reads_.answer(client, question.settable);
  entry.prepared = reads_.prepared(client, question.prepare);
  // Unmapped for a moment, or not in a frame of the manager's (metacity takes
  // full-screen windows out of theirs): nothing is kept until the client's
  // next change. A window that is gone is let go on its destroy event.
  if (!entry.facts.state || ancestors.empty() || !entry.prepared.parts || !entry.prepared.frameWindow) {
    entry.state = Entry::State::unusable;
    return;
  }
  entry.state = Entry::State::current;
}

void PlacementFactsWatch::readActive() {
  const auto cookie = xcb_get_property(x_.raw(), 0, x_.root(), activeWindow_, XCB_ATOM_WINDOW, 0, 1);
  activeRead_ = cookie.sequence;
  const auto value = reads_.propertyValues(cookie);
  active_ = value && !value->empty() ? value->front() : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

void PlacementFactsWatch::drain() {
  x_.drainEvents([this](const xcb_generic_event_t& e) { handle(e); });
}

void PlacementFactsWatch::handle(const xcb_generic_event_t& e) {
  const uint8_t type = e.response_type & 0x7f;
  const uint8_t randr = x_.randrEventBase();
  if (randr != 0 && (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY)) {
    return staleAll();
  }
  xcb_window_t window = XCB_WINDOW_NONE;
  switch (type) {
    case XCB_PROPERTY_NOTIFY: {
      const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
      if (p.window == x_.root()) {
        if (p.atom == clientList_) staleAll();
        if (p.atom == activeWindow_ && !before(e.full_sequence, activeRead_)) {
          active_.reset();
          toRead_ = true;
        }
        return;
      }
      if (std::find(readProperties_.begin(), readProperties_.end(), p.atom) == readProperties_.end()) return;
      window = p.window;
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
      if (c.window == x_.root()) return staleAll();
      // The manager's own word to the client, in root coordinates: the real
      // events of the windows it moved tell the same.
      if ((e.response_type & 0x80) != 0 || c.event != c.window) return;
      window = c.window;
      break;
    }
    case XCB_DESTROY_NOTIFY: window = reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window; break;
    case XCB_UNMAP_NOTIFY: window = reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window; break;
    case XCB_MAP_NOTIFY: window = reinterpret_cast<const xcb_map_notify_event_t&>(e).window; break;
    case XCB_REPARENT_NOTIFY: window = reinterpret_cast<const xcb_reparent_notify_event_t&>(e).window; break;
    case XCB_GRAVITY_NOTIFY: window = reinterpret_cast<const xcb_gravity_notify_event_t&>(e).window; break;
    default: return;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto& [client, entry] = *it;
    const bool ofClient = window == client;
    const bool ofFrameWindow = !entry.ancestors.empty() && window == entry.ancestors.back();
    if (!ofClient && std::find(entry.ancestors.begin(), entry.ancestors.end(), window) == entry.ancestors.end()) {
      ++it;
      continue;
    }
    if (ofClient && type == XCB_DESTROY_NOTIFY) {
      letGo(client, entry);
      it = entries_.erase(it);
      continue;
    }
    ++it;
    // Sent before the reads: they show it already.
    if (entry.state == Entry::State::unread || entry.state == Entry::State::stale ||
        before(e.full_sequence, entry.firstRead)) {
      continue;
    }
    // Sent between the reads, or no move, or the window could not be used
    // when read: read again.
    if (entry.state == Entry::State::unusable || before(e.full_sequence, entry.lastRead) ||
        type != XCB_CONFIGURE_NOTIFY || !(ofClient || ofFrameWindow)) {
      entry.state = Entry::State::stale;
      toRead_ = true;
      continue;
    }
    const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
    const quire::Point at{static_cast<double>(c.x), static_cast<double>(c.y)};
    Parts& parts = *entry.prepared.parts;
    quire::Rect& inRoot = parts.client;
    if (ofClient) {
      inRoot.origin.x += at.x - parts.inParent.x;
      inRoot.origin.y += at.y - parts.inParent.y;
      inRoot.size = {static_cast<double>(c.width), static_cast<double>(c.height)};
      parts.inParent = at;
    }
    if (ofFrameWindow) {
      const quire::Point was = entry.prepared.frameWindow->origin;
      inRoot.origin.x += at.x - was.x;
      inRoot.origin.y += at.y - was.y;
      entry.prepared.frameWindow = outerOf(c.x, c.y, c.width, c.height, c.border_width);
    }
  }
}

}  // namespace tilewick::x11
