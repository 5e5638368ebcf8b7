// Build step: the desktop entry with its actions, from the same list the
// program runs them from, so the shipped file and the code cannot drift.
// Usage: tilewick_desktop_entry TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/shell/dbus_actions.hpp"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: tilewick_desktop_entry TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "tilewick_desktop_entry: can't read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream out;
  std::string line;
  bool inMainGroup = false;
  while (std::getline(in, line)) {
    if (line.rfind("Actions=", 0) == 0) continue;
    if (!line.empty() && line.front() == '[') {
      if (inMainGroup) out << "Actions=" << tilewick::desktopEntryActionNames() << "\n";
      inMainGroup = line == "[Desktop Entry]";
    }
    out << line << "\n";
  }
  if (inMainGroup) out << "Actions=" << tilewick::desktopEntryActionNames() << "\n";
  out << tilewick::desktopEntryActions();
  std::ofstream file(argv[2], std::ios::trunc);
  file << out.str();
  if (!file.flush()) {
    std::cerr << "tilewick_desktop_entry: can't write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
