#pragma once
// Ownership of what xcb hands out with malloc: replies, errors and events.
#include <cstdlib>
#include <memory>

namespace tilewick::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace tilewick::x11
