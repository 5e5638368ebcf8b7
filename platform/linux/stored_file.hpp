#pragma once
// Reading and replacing the files the program keeps (config.json, state.json)
// so that a bad path can neither hang nor exhaust the program, and a failed
// write never leaves anything but the previous file behind.
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/result.hpp"
#include "platform/file_system.hpp"

namespace tilewick {

// Far above any real config.json or state.json, and low enough that a broken
// file of this size is parsed and refused in a fraction of a second at start.
inline constexpr size_t storedFileLimit = 4 * 1024 * 1024;

// The whole file when it is a regular file of at most `limit` bytes. Opening
// never blocks (a FIFO is refused, not waited on); `missing` only for ENOENT.
quire::Result<std::string, FileError> readStoredFile(const std::string& path, size_t limit = storedFileLimit);

// Writes a temporary file next to `path`, checks every write, flushes it to
// disk, renames it over `path` and flushes the folder. On any failure the
// temporary file is removed and `path` is as it was. A symbolic link at
// `path` is followed, so the file it points to is replaced.
std::optional<FileError> replaceStoredFile(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Removes the temporary files that interrupted replacements (a crash or a kill
// in the middle of a save) left in the folder, whichever JSON file they were
// to replace; how many.
int removeLeftoverTemporaries(const std::string& folder);

// Renames `from` to `to`, never replacing a file already at `to`.
std::optional<FileError> moveStoredFileAside(const std::string& from, const std::string& to);

}  // namespace tilewick
