#pragma once
// The process's one logger, shared by every subsystem. Lines go to the installed
// sink (standard error until one is installed) and into the process's log ring
// (log_ring.hpp). Thread-safe.
#include <memory>

#include "platform/logger.hpp"

namespace tilewick {

Logger& log();
// Replaces the sink; nullptr goes back to standard error.
void installLogSink(std::shared_ptr<Logger> sink);

}  // namespace tilewick
