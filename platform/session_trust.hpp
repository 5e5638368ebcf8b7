#pragma once
// Whether this session lets the program read and move other applications'
// windows. There is no prompt to show: the answer only changes when the session
// does (on X11: a reachable display with an EWMH window manager). Main thread.
#include <string>

namespace tilewick {

class SessionTrust {
 public:
  virtual ~SessionTrust() = default;
  virtual bool isTrusted() = 0;
  // Why access is off and what to do about it; empty while it is on.
  virtual std::string reason() = 0;
};

}  // namespace tilewick
