#pragma once
// Window access on X11 through the EWMH window manager. One instance per
// worker thread, each with its own connection.
#include <memory>

#include "platform/window_access.hpp"

namespace tilewick {

class X11WindowAccessFactory final : public WindowAccessFactory {
 public:
  std::unique_ptr<WindowAccess> make() override;
};

// Exposed for the benchmark and the tests, which compare against it.
std::unique_ptr<WindowAccess> makeX11WindowAccess();

}  // namespace tilewick
