/*
 * Tells which cameras and microphones are in use and runs the registered jobs when that changes.
 * The camera half lives on the main thread: udev and inotify descriptors wake Qt notifiers, which
 * run the jobs, and cameraInUse scans /proc when asked. The microphone half starts on libpulse's
 * thread, where callbacks fill Pulse::sound; commit copies it to reported_ under soundMutex_ and
 * posts publishSound, which compares it with published_ on the main thread and runs the jobs. Jobs
 * get no new value, so they ask the object again.
 */
#include "platform/linux/linux_meeting_signals.hpp"

#include <QSocketNotifier>
#include <dirent.h>
#include <libudev.h>
#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>

namespace tilewick {

// The colons on both sides make it a whole entry: ":capture:video_output:" matches,
// ":video_output:" does not.
bool isCaptureCapability(const std::string& capabilities) {
  return capabilities.find(":capture:") != std::string::npos;
}

namespace {

// Whether any process we may look at holds the character device open.
std::optional<bool> deviceHeldOpen(dev_t device) {
  // Without /proc the answer is unknown, which is not the same as false.
  DIR* proc = ::opendir("/proc");
  if (!proc) return std::nullopt;
  bool found = false;
  while (!found) {
    const dirent* process = ::readdir(proc);
    if (!process) break;
    // Folders of processes are named by their number; the rest of /proc is skipped.
    if (!std::isdigit(static_cast<unsigned char>(process->d_name[0]))) continue;
    const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    if (!fds) continue;  // another user's process, or gone
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      struct stat info {};
      // stat follows the descriptor's link without opening the device.
      if (::stat((fdFolder + "/" + fd->d_name).c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
          info.st_rdev == device) {
        // Ends the outer loop too, while both folders still get closed.
        found = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

// Works on its own copy of the list, so a job may register further listeners without disturbing
// this loop; those run from the next change on.
void runAll(std::vector<Job> jobs) {
  for (auto& job : jobs) job();
}

// Returns copies, for the same reason as runAll, and an empty list for an id nobody listens to.
std::vector<Job> listenersOf(const std::multimap<MeetingDeviceId, Job>& listeners, MeetingDeviceId id) {
  std::vector<Job> jobs;
  for (auto [it, end] = listeners.equal_range(id); it != end; ++it) jobs.push_back(it->second);
  return jobs;
}

}  // namespace

// ---- cameras: udev and inotify on the main thread

struct LinuxMeetingSignals::Cameras {
  // Null if udev can't be reached; list() then stays empty and no monitor is made.
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  int inotifyFd = -1;
  std::unique_ptr<QSocketNotifier> monitorNotifier, inotifyNotifier;
  std::map<MeetingDeviceId, std::string> nodes;  // of the last list read
  std::map<int, MeetingDeviceId> watches;        // inotify watch to device
  std::vector<Job> listListeners;
  std::multimap<MeetingDeviceId, Job> listeners;

  Cameras() {
    context = udev_new();
    if (context) {
      // Events under the name "udev" come after the daemon has handled the device, so its node and
      // properties are there when list() reads them.
      monitor = udev_monitor_new_from_netlink(context, "udev");
      if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) >= 0 &&
          udev_monitor_enable_receiving(monitor) >= 0) {
        monitorNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor), QSocketNotifier::Read);
        // The job holds a bare pointer to this object. The connection lives as long as the
        // notifier, which the destructor drops first.
        QObject::connect(monitorNotifier.get(), &QSocketNotifier::activated, monitorNotifier.get(),
                         [this] { deviceListChanged(); });
      }
    }
    // Nonblocking, because nodeEvents reads until nothing is left and would otherwise halt the
    // main thread on its last read.
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd >= 0) {
      inotifyNotifier = std::make_unique<QSocketNotifier>(inotifyFd, QSocketNotifier::Read);
      QObject::connect(inotifyNotifier.get(), &QSocketNotifier::activated, inotifyNotifier.get(),
                       [this] { nodeEvents(); });
    }
  }

  ~Cameras() {
    // The notifiers go before the descriptors they watch, and the monitor before its context.
    monitorNotifier.reset();
    inotifyNotifier.reset();
    if (inotifyFd >= 0) ::close(inotifyFd);
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  }

  // Besides returning the ids it refills nodes, from which watchNode takes its paths. An id is the
  // device number itself, so cameraInUse needs no lookup.
  std::vector<MeetingDeviceId> list() {
    std::vector<MeetingDeviceId> ids;
    if (!context) return ids;
    nodes.clear();
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (!enumerate) return ids;
    udev_enumerate_add_match_subsystem(enumerate, "video4linux");
    udev_enumerate_scan_devices(enumerate);
    for (udev_list_entry* e = udev_enumerate_get_list_entry(enumerate); e; e = udev_list_entry_get_next(e)) {
      udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(e));
      if (!device) continue;
      const char* caps = udev_device_get_property_value(device, "ID_V4L_CAPABILITIES");
      const char* node = udev_device_get_devnode(device);
      const dev_t number = udev_device_get_devnum(device);
      if (caps && node && number != 0 && isCaptureCapability(caps)) {
        ids.push_back(static_cast<MeetingDeviceId>(number));
        // The path is copied here because caps and node belong to the device and end with the
        // unref below.
        nodes[static_cast<MeetingDeviceId>(number)] = node;
      }
      udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    return ids;
  }

  // A node that came back (or was not there when first listened to) is watched again.
  void watchNode(MeetingDeviceId id) {
    if (inotifyFd < 0) return;
    // One watch serves all listeners of a device; deviceListChanged calls this once for each of
    // them.
    for (const auto& [wd, device] : watches) {
      if (device == id) return;
    }
    // A camera missing from the last list() can't be watched yet. Its listener stays registered,
    // and deviceListChanged tries again.
    auto node = nodes.find(id);
    if (node == nodes.end()) return;
    const int wd = ::inotify_add_watch(inotifyFd, node->second.c_str(), IN_OPEN | IN_CLOSE);
    if (wd >= 0) watches[wd] = id;
  }

  void deviceListChanged() {
    // The event is taken only to empty the socket, which would otherwise wake the notifier again;
    // what changed is read afresh from udev.
    if (udev_device* device = udev_monitor_receive_device(monitor)) udev_device_unref(device);
    runAll(listListeners);
    // Refreshes nodes even if no listener asked for the cameras, so that the loop below finds the
    // path of a node that came back.
    list();
    for (const auto& [id, job] : listeners) watchNode(id);
  }

  void nodeEvents() {
    std::array<char, 4096> buffer{};
    // A set, so that many opens and closes in one burst run a device's jobs once.
    std::set<MeetingDeviceId> touched;
    for (;;) {
      const ssize_t n = ::read(inotifyFd, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        inotify_event event{};
        // Copied out because the byte buffer need not be aligned for the struct. A header takes 16
        // bytes and event.len more follow; with no name attached, two events lie at 0 and 16 and n
        // is 32.
        std::memcpy(&event, buffer.data() + at, sizeof(event));
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        auto watch = watches.find(event.wd);
        if (watch == watches.end()) continue;
        touched.insert(watch->second);
        // The kernel has dropped this watch, for instance because the node was deleted. Forgetting
        // it lets watchNode add a new one.
        if (event.mask & IN_IGNORED) watches.erase(watch);
      }
    }
    // Only after the reading is done: a job may call listenToCamera, which changes watches.
    for (MeetingDeviceId id : touched) runAll(listenersOf(listeners, id));
  }
};

std::vector<MeetingDeviceId> LinuxMeetingSignals::cameras() { return cameras_->list(); }

void LinuxMeetingSignals::listenToCameraList(Job onChange) { cameras_->listListeners.push_back(std::move(onChange)); }

std::optional<bool> LinuxMeetingSignals::cameraInUse(MeetingDeviceId camera) {
  return deviceHeldOpen(static_cast<dev_t>(camera));
}

void LinuxMeetingSignals::listenToCamera(MeetingDeviceId camera, Job onChange) {
  cameras_->listeners.emplace(camera, std::move(onChange));
  cameras_->watchNode(camera);
}

// ---- microphone: libpulse on its own thread, published on the main thread

struct LinuxMeetingSignals::Pulse {
  LinuxMeetingSignals* owner;
  std::chrono::milliseconds retryAfter;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  // One retry at a time: a failed connect and the failure it reports would
  // otherwise each ask for one, doubling the attempts on every round.
  pa_time_event* retry = nullptr;
  // Counted on the loop's thread and read from others through soundServerAttempts, hence atomic.
  std::atomic<int> attempts{0};
  Sound sound;                  // the loop's thread only
  std::set<std::string> collecting;

  Pulse(LinuxMeetingSignals* o, std::chrono::milliseconds r) : owner(o), retryAfter(r) {
    loop = pa_threaded_mainloop_new();
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    // Connecting reads the client configuration and looks for the server:
    // done on the loop's thread, it keeps out of the program's start.
    scheduleConnect(std::chrono::microseconds(0));
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_start(loop);
  }

  ~Pulse() {
    if (!loop) return;
    // The context is let go while the loop still runs, so what it has pending
    // on the loop is released with it.
    pa_threaded_mainloop_lock(loop);
    // A timer left behind would call reconnect on an object that is gone.
    if (retry) pa_threaded_mainloop_get_api(loop)->time_free(retry);
    dropContext();
    // Stopping waits for the loop's thread, which needs the lock to finish, so it must be released
    // first.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }

  void dropContext() {
    if (!context) return;
    // Our own disconnect is no failure to answer with another retry.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  void connect() {
    ++attempts;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tilewick");
    if (!context) return scheduleReconnect();
    pa_context_set_state_callback(context, &Pulse::stateChanged, this);
    // NOFAIL: wait for a server that is not running yet instead of failing.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFAIL, nullptr) < 0) scheduleReconnect();
  }

  void scheduleReconnect() { scheduleConnect(retryAfter); }
  void scheduleConnect(std::chrono::microseconds after) {
    if (retry) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    // The timer wants a point in time, not a delay: a retry of 2 s adds 2000000 microseconds to
    // the current time.
    timeval when{};
    ::gettimeofday(&when, nullptr);
    pa_timeval_add(&when, static_cast<pa_usec_t>(after.count()));
    retry = api->time_new(api, &when, &Pulse::reconnect, this);
  }

  static void reconnect(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata) {
    auto* self = static_cast<Pulse*>(userdata);
    // The timer is freed and forgotten before connecting; otherwise scheduleConnect would see it
    // as pending and ignore a failure in connect.
    api->time_free(event);
    self->retry = nullptr;
    // The old context is let go here, outside its own state callback, and before connect
    // overwrites the pointer.
    self->dropContext();
    self->connect();
  }

  static void stateChanged(pa_context* c, void* userdata) {
    auto* self = static_cast<Pulse*>(userdata);
    switch (pa_context_get_state(c)) {
      case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(c, &Pulse::serverEvent, self);
        if (pa_operation* op = pa_context_subscribe(
                c, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
                nullptr, nullptr)) {
          pa_operation_unref(op);
        }
        // The subscription reports changes only, so the present state has to be asked for once.
        self->query();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED:
        // The sound server went away: nothing is in use until it is back.
        self->sound = {};
        self->commit();
        self->scheduleReconnect();
        break;
      default:
        break;
    }
  }

  // The kind of event does not matter: each one asks for the default source and the source list
  // again.
  static void serverEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
    static_cast<Pulse*>(userdata)->query();
  }

  void query() {
    if (pa_operation* op = pa_context_get_server_info(context, &Pulse::serverInfo, this)) pa_operation_unref(op);
    collecting.clear();
    if (pa_operation* op = pa_context_get_source_info_list(context, &Pulse::sourceInfo, this)) {
      pa_operation_unref(op);
    }
  }

  static void serverInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* self = static_cast<Pulse*>(userdata);
    if (!info) return;
    self->sound.defaultSource = info->default_source_name ? info->default_source_name : "";
    self->commit();
  }

  static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* self = static_cast<Pulse*>(userdata);
    // A failed listing leaves the last known state as it was.
    if (eol < 0) return;
    if (eol > 0) {
      // The end marker has come; until then the names wait in collecting, so a half-read list is
      // not reported.
      self->sound.running = self->collecting;
      self->commit();
      return;
    }
    if (info && info->name && info->state == PA_SOURCE_RUNNING) self->collecting.insert(info->name);
  }

  void commit() {
    {
      std::lock_guard lock(owner->soundMutex_);
      owner->reported_ = sound;
    }
    // The posted job may run after this Pulse is gone, so it holds the owner and a weak pointer
    // instead of `this`, and does nothing once alive_ is reset.
    LinuxMeetingSignals* target = owner;
    const std::weak_ptr<bool> alive = owner->alive_;
    owner->main_.post([target, alive] {
      if (!alive.expired()) target->publishSound();
    });
  }
};

// The initialisers, those in the class included, are done before the body runs, so the sound
// thread started there finds the mutex and alive_ ready.
LinuxMeetingSignals::LinuxMeetingSignals(Executor& main, std::chrono::milliseconds soundServerRetry)
    : main_(main), cameras_(std::make_unique<Cameras>()) {
  // Last: a connection that fails at once reports on this object straight away.
  pulse_ = std::make_unique<Pulse>(this, soundServerRetry);
}

int LinuxMeetingSignals::soundServerAttempts() const { return pulse_->attempts.load(); }

LinuxMeetingSignals::~LinuxMeetingSignals() {
  pulse_.reset();  // joins the sound thread before the state it writes goes
  // Jobs posted but not yet run now find it expired. It goes after pulse_, since commit copies it
  // on the sound thread.
  alive_.reset();
}

// Ids count up from 1 in the order names are first seen, and 0 means no microphone. Entries are
// not removed, so a source that goes and returns keeps its id and size() + 1 stays unused.
MeetingDeviceId LinuxMeetingSignals::microphoneId(const std::string& name) {
  if (name.empty()) return 0;
  auto [it, added] = micIds_.emplace(name, micIds_.size() + 1);
  return it->second;
}

void LinuxMeetingSignals::publishSound() {
  Sound now;
  {
    std::lock_guard lock(soundMutex_);
    now = reported_;
  }
  // Several commits may come before the first posted job runs; that job takes the latest state and
  // the others end here.
  if (now == published_) return;
  // Set before any job runs, so that a job asking microphoneInUse gets the new answer.
  const Sound before = std::exchange(published_, now);
  std::vector<Job> due;
  if (microphoneId(before.defaultSource) != microphoneId(now.defaultSource)) {
    due.insert(due.end(), defaultMicListeners_.begin(), defaultMicListeners_.end());
  }
  // Names in just one of the two sets: from {a, b} to {b, c} gives a, which stopped, and c, which
  // started.
  std::set<std::string> changed;
  for (const auto& name : before.running) {
    if (!now.running.count(name)) changed.insert(name);
  }
  for (const auto& name : now.running) {
    if (!before.running.count(name)) changed.insert(name);
  }
  for (const auto& name : changed) {
    auto jobs = listenersOf(micListeners_, microphoneId(name));
    due.insert(due.end(), jobs.begin(), jobs.end());
  }
  // Run last, without the lock, as a job may register listeners or ask for state.
  runAll(std::move(due));
}

MeetingDeviceId LinuxMeetingSignals::defaultMicrophone() { return microphoneId(published_.defaultSource); }

void LinuxMeetingSignals::listenToDefaultMicrophone(Job onChange) {
  defaultMicListeners_.push_back(std::move(onChange));
}

// An id never given out, 0 included, has no answer; a known source that is gone counts as not in
// use.
std::optional<bool> LinuxMeetingSignals::microphoneInUse(MeetingDeviceId microphone) {
  for (const auto& [name, id] : micIds_) {
    if (id == microphone) return published_.running.count(name) > 0;
  }
  return std::nullopt;
}

void LinuxMeetingSignals::listenToMicrophone(MeetingDeviceId microphone, Job onChange) {
  micListeners_.emplace(microphone, std::move(onChange));
}

}  // namespace tilewick
