#pragma once
// What a placement reads before it writes, kept current from the server's
// events for the few windows placed last, on a connection and a thread of its
// own: a placement of one of them writes without a round trip first, and the
// lookup of the active window before it needs none either. Moves
// and resizes are followed from their configure events; any other change
// (a property a placement reads, a new parent, the client list, the
// monitors) makes the facts stale until they are read again, which the
// thread does at once. The thread sleeps while nothing happens to the
// windows it watches.
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_placement_reads.hpp"

namespace tilewick::x11 {

class PlacementFactsWatch {
 public:
  PlacementFactsWatch();
  ~PlacementFactsWatch();
  PlacementFactsWatch(const PlacementFactsWatch&) = delete;
  PlacementFactsWatch& operator=(const PlacementFactsWatch&) = delete;

  struct Known {
    Facts facts;
    Prepared prepared;
    xcb_window_t frameWindow;
  };
  // A watched window's facts, when they are current; nothing while they are
  // being read again (the caller reads them itself then).
  std::optional<Known> current(xcb_window_t client);
  // The same, only while the window is the active one.
  std::optional<Known> currentIfActive(xcb_window_t client);
  // Watches a window from now on; the one used longest ago is let go when
  // too many are watched.
  void watch(xcb_window_t client);

 private:
  struct Entry {
    enum class State { unread, current, stale, unusable };
    State state = State::unread;
    uint32_t firstRead = 0, lastRead = 0;  // sequences of the last reads
    std::vector<xcb_window_t> ancestors;    // below the root, the parent first
    Facts facts;
    Prepared prepared;  // moved and resized as the configure events tell
    std::chrono::steady_clock::time_point used, read;
  };

  std::optional<Known> served(xcb_window_t client, bool onlyIfActive);
  void run();
  void wake();
  // These hold mutex_.
  void drain();
  void handle(const xcb_generic_event_t& e);
  void read(xcb_window_t client, Entry& entry);
  void readActive();
  void take(std::vector<xcb_window_t> wanted);
  void letGo(xcb_window_t client, const Entry& entry);
  void staleAll();

  Connection x_;
  FrameWindows frameWindows_;
  PlacementReads reads_{x_, frameWindows_};
  std::mutex mutex_;  // x_ and the entries
  std::map<xcb_window_t, Entry> entries_;
  std::mutex wantedMutex_;
  std::vector<xcb_window_t> wanted_;
  xcb_atom_t clientList_ = XCB_ATOM_NONE, activeWindow_ = XCB_ATOM_NONE;
  // The root's _NET_ACTIVE_WINDOW as last read, while no change came after it.
  std::optional<xcb_window_t> active_;
  uint32_t activeRead_ = 0;
  bool toRead_ = false;  // an event asked for a read
  std::vector<xcb_atom_t> readProperties_;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tilewick::x11
