#pragma once
// Running other programs with an argument vector, never through a shell.
#include <optional>
#include <string>
#include <vector>

namespace tilewick::ChildProcess {

// Runs the program (looked up on PATH), waits for it and returns what it wrote
// to standard output; none when it could not start or exited with a failure.
std::optional<std::string> output(const std::vector<std::string>& argv);

// Starts the program and returns at once; a background thread reaps it.
bool startDetached(const std::vector<std::string>& argv);

// Whether an executable of that name is on PATH.
bool onPath(const std::string& name);

}  // namespace tilewick::ChildProcess
