#pragma once
// The program's own crash reports. At start a file for this process is opened
// in the Diagnostics folder; a fatal signal writes a small JSON payload into
// it using only async-signal-safe calls, then the signal takes its normal
// course. The next start collects the payloads of processes that crashed.
#include <string>
#include <vector>

namespace tilewick::CrashHandler {

// Opens this process's pending file (".crash-<pid>.pending", hidden) in
// `folder` and installs the handlers; false when the file cannot be opened.
bool install(const std::string& folder);

// The payloads left by earlier processes that have ended; their pending files
// are removed (empty ones too: those processes ended normally).
std::vector<std::string> collectPending(const std::string& folder);

}  // namespace tilewick::CrashHandler
