#pragma once
// The running applications of an X11 session: the processes behind the
// managed windows. Thread-safe. A registry kept current by its own thread from
// client-list and property events, so that readers never wait on the server
// (a drag asks for every on-screen window's application). A window's own
// property changes are heard only while no installed application claims it:
// a title change of a known window costs nothing.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/applications.hpp"
#include "platform/linux/app_identity.hpp"
#include "platform/linux/desktop_entry_watch.hpp"

namespace tilewick {

namespace x11 {
class Connection;
}

class X11Applications final : public Applications {
 public:
  X11Applications();
  ~X11Applications() override;
  X11Applications(const X11Applications&) = delete;
  X11Applications& operator=(const X11Applications&) = delete;

  std::vector<RunningApp> running() override;
  std::optional<RunningApp> byPid(Pid) override;
  std::optional<RunningApp> frontmost() override;
  std::optional<std::string> iconPath(const std::string& appId) override;

  // Runs on the registry's thread with a process's name, after byPid tells
  // it, when the process is new to the registry or its name changed.
  void onRenamed(std::function<void(const RunningApp&)>);
  void clearRenamedHandler();

 private:
  // What the registry knows of one managed window.
  struct WindowFacts {
    std::optional<Pid> pid;
    bool panel = false;
    std::optional<WindowIdentity> identity;  // absent without WM_CLASS
    bool listening = false;                  // to its property changes
  };
  struct Snapshot {
    std::vector<RunningApp> apps;  // in the order their first window joined the client list
    std::optional<Pid> active;
  };

  void run();
  void fill();
  void drain();
  void syncClientList();
  WindowFacts describe(uint32_t window);
  // Listens to a window's changes only while no desktop entry names it.
  void listenWhileUnnamed(uint32_t window, WindowFacts&);
  void readActive();
  void publish();
  // Waits until the registry has seen everything the server did before this call.
  void catchUp(std::unique_lock<std::mutex>&);
  const std::vector<DesktopEntry>& entries();  // entriesMutex_ held

  std::unique_ptr<x11::Connection> x_;  // the registry thread's alone after start
  std::vector<std::string> dataDirs_;
  DesktopEntryWatch entryWatch_;  // the registry thread's
  std::mutex entriesMutex_;
  std::optional<std::vector<DesktopEntry>> entries_;

  // Registry thread only.
  std::vector<uint32_t> clientList_;
  std::map<uint32_t, WindowFacts> windows_;
  std::optional<uint32_t> activeWindow_;
  std::mutex renamedMutex_;
  std::function<void(const RunningApp&)> renamed_;

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable published_;
  Snapshot snapshot_;
  bool ready_ = false;
  uint64_t syncWanted_ = 0, syncDone_ = 0;
  bool stop_ = false;
  int wake_ = -1;  // eventfd that wakes the registry thread
  std::thread thread_;
};

}  // namespace tilewick
