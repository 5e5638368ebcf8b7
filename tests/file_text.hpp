#pragma once
// A file's whole contents; empty when it cannot be read.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tilewick::testing {

// Through the stream buffer: GCC 12 takes istreambuf_iterator for a null
// dereference in optimised builds.
inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  if (in) out << in.rdbuf();
  return out.str();
}

}  // namespace tilewick::testing
