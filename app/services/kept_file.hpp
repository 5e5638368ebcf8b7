#pragma once
// A file that cannot be loaded is kept beside it under a dated name
// ("config.broken-2026-03-05T14-03-09Z.json"), never over an earlier one.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/file_system.hpp"

namespace tilewick {

// Tries "<stem>.broken-<UTC time>.json", then "-2" to "-9" on the name, and
// moves the file with `moveTo` to the first name not `taken`; the name used.
quire::Result<std::string, FileError> keepAside(
    const std::string& stem, std::chrono::system_clock::time_point now,
    const std::function<bool(const std::string& name)>& taken,
    const std::function<std::optional<FileError>(const std::string& name)>& moveTo);

}  // namespace tilewick
