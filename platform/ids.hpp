#pragma once
// Identifiers shared by the ports.
#include <cstdint>

namespace tilewick {

using Pid = int32_t;
using WindowNumber = uint32_t;
using Nanos = uint64_t;

}  // namespace tilewick
