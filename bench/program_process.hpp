#pragma once
// The built program, started on a bench's private X server with a home of
// its own (configuration, state and runtime folder inside it) and its log in
// a file there; no session bus. Gone with its folder when this ends.
#include "bench_support.hpp"
#include "x_session.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace tilewick::bench {

class ProgramProcess {
 public:
  // Absent with the reason when it does not start or report its start in
  // time. `prepare` puts files into the home before the program starts.
  static std::unique_ptr<ProgramProcess> start(
      const std::string& program, const std::string& display, const std::string& name, std::string* error,
      const std::function<void(const std::filesystem::path& home)>& prepare = {}) {
    auto p = std::unique_ptr<ProgramProcess>(new ProgramProcess());
    p->home_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p->home_);
    if (prepare) prepare(p->home_);
    const std::string runtimeDir = x11test::makeRuntimeDir(p->home_.string());
    p->log_ = p->home_ / "program.log";
    const auto begun = Steady::now();
    p->process_ = x11test::ChildProcess::spawn({{program},
                                                {{"DISPLAY", display},
                                                 {"HOME", p->home_.string()},
                                                 {"XDG_CONFIG_HOME", (p->home_ / "config").string()},
                                                 {"XDG_STATE_HOME", (p->home_ / "state").string()},
                                                 {"XDG_RUNTIME_DIR", runtimeDir},
                                                 {"QT_QPA_PLATFORM", "xcb"},
                                                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}},
                                                false,
                                                false,
                                                p->log_.string(),
                                                -1});
    if (!p->process_) {
      *error = "the program did not start";
      return nullptr;
    }
    while (millisSince(begun) < 20'000) {
      if (p->log().find("Services started") != std::string::npos) {
        p->startup_ = millisSince(begun);
        return p;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    *error = "the program did not report its start\n" + p->log();
    return nullptr;
  }
  ~ProgramProcess() {
    process_.reset();
    std::filesystem::remove_all(home_);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  std::string log() const {
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  pid_t pid() const { return process_->pid(); }
  // Its HOME, where its data folder ($HOME/.local/share) is.
  const std::filesystem::path& home() const { return home_; }
  bool running() { return process_->running(); }
  void stop() { process_->stop(); }
  // From the spawn to "Services started" in its log, polled.
  double startupMillis() const { return startup_; }

 private:
  ProgramProcess() = default;
  std::filesystem::path home_, log_;
  std::optional<x11test::ChildProcess> process_;
  double startup_ = -1;
};

}  // namespace tilewick::bench
