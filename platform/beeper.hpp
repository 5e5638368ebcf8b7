/*
 * An interface through which callers ask the platform for a beep.
 */
#pragma once

namespace tilewick {

class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void beep() = 0;
};

}  // namespace tilewick
