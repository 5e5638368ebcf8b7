/*
 * Answers questions about the machine and this process by asking the kernel and reading small text
 * files. Nothing is cached, so each call asks again. No method reports an error: a source that
 * fails gives an empty string, 0, 1 processor or "?" instead.
 */
#include "platform/linux/linux_system_facts.hpp"

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/text.hpp"
#include "platform/linux/stored_file.hpp"

namespace tilewick {

namespace {

// A failed read becomes empty text, so callers cannot tell a missing file from an empty one.
std::string fileText(const char* path) {
  auto text = readStoredFile(path, 64 * 1024);
  return text ? std::move(text).value() : std::string();
}

using quire::text::trimmed;

}  // namespace

std::string osReleasePrettyName(const std::string& osRelease) {
  std::istringstream lines(osRelease);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = trimmed(line.substr(12));
    // Only a matching pair of quotes is removed: "Debian 12" in quotes loses both, while a lone
    // quote fails the size check and stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

std::string LinuxSystemFacts::hardwareModel() { return trimmed(fileText("/sys/devices/virtual/dmi/id/product_name")); }

int LinuxSystemFacts::processorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t LinuxSystemFacts::physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, hence the sign checks. Both factors are widened before
  // multiplying: 2097152 pages of 4096 bytes give 8589934592.
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

uint64_t LinuxSystemFacts::peakResidentBytes() {
  struct rusage usage {};
  if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kibibytes on Linux
}

std::string LinuxSystemFacts::systemVersion() {
  std::string name = osReleasePrettyName(fileText("/etc/os-release"));
  if (name.empty()) name = osReleasePrettyName(fileText("/usr/lib/os-release"));
  struct utsname uts {};
  const std::string kernel = uname(&uts) == 0 ? std::string(uts.release) : std::string();
  if (name.empty()) return kernel.empty() ? "?" : "kernel " + kernel;
  return kernel.empty() ? name : name + ", kernel " + kernel;
}

std::string LinuxSystemFacts::executablePath() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace tilewick
