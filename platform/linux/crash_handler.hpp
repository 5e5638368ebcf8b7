#pragma once
// The program's own crash reports. First thing at start a file for this
// process is opened in the Diagnostics folder and locked; a fatal signal writes
// a small JSON payload into it (the backtrace, the loaded objects with their
// load addresses and build ids) using only async-signal-safe calls, then the
// signal takes its normal course. The next start collects the payloads of
// processes that have ended.
#include <string>
#include <string_view>
#include <vector>

namespace tilewick::CrashHandler {

// Opens this process's pending file (".crash-<pid>-<random>.pending", hidden)
// in `folder` and installs the handlers; false when the file cannot be opened.
// Once installed, later calls do nothing.
bool install(const std::string& folder);

// The process ends normally: its pending file is removed.
void finish();

// Makes the folder (private), installs, and calls `finish` when it goes out of
// scope: for the whole of `main`.
class Installed {
 public:
  explicit Installed(const std::string& folder);
  ~Installed() { finish(); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

// The payloads of one kind ("crash", "hang") left by earlier processes that
// have ended (their lock is free, whatever their pid); their pending files are
// removed, empty ones too.
std::vector<std::string> collectPending(const std::string& folder, std::string_view kind = "crash");

// A pending file's name (".<kind>-<pid>-<random>.pending") no other process
// can have, even one that gets this pid later.
std::string pendingName(std::string_view kind);

// The JSON member `,"objects":[…]` of a crash payload: the loaded objects with
// their load addresses and build ids. Not for a signal handler.
std::string loadedObjects();

}  // namespace tilewick::CrashHandler
