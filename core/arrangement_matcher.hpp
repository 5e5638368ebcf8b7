#pragma once
// Pairs the windows of a saved arrangement with the live windows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quire::ArrangementMatcher {

struct Window {
  std::optional<std::uint32_t> id;  // the window number
  std::string appId;
  std::string title;
};

// Pairs (saved index, live index), sorted by saved index: first by window
// number within the same application (numbers are reused once a window is
// gone), then per application by title.
std::vector<std::pair<std::size_t, std::size_t>> match(const std::vector<Window>& saved,
                                                       const std::vector<Window>& live);

}  // namespace quire::ArrangementMatcher
