#pragma once
// Window access on X11: a reachable display with an EWMH window manager, whose
// supporting check window names itself. A Wayland session is never trusted.
#include <memory>

#include "platform/session_trust.hpp"

namespace tilewick {

namespace x11 {
class Connection;
}

class X11SessionTrust final : public SessionTrust {
 public:
  X11SessionTrust();
  ~X11SessionTrust() override;
  bool isTrusted() override;
  std::string reason() override;

 private:
  std::unique_ptr<x11::Connection> connection_;
};

// The session is a Wayland one, or has no X display at all.
bool isWaylandOrHeadless();

// Whether an X server answers at $DISPLAY: Qt aborts the process when none does.
bool displayAnswers();

}  // namespace tilewick
