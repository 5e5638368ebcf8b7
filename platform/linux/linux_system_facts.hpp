#pragma once
// System facts from sysfs, /etc/os-release, uname, sysconf and getrusage.
#include "platform/system_facts.hpp"

namespace tilewick {

class LinuxSystemFacts final : public SystemFacts {
 public:
  std::string hardwareModel() override;
  int processorCount() override;
  uint64_t physicalMemoryBytes() override;
  uint64_t peakResidentBytes() override;
  std::string systemVersion() override;
  std::string executablePath() override;
};

// PRETTY_NAME of an os-release text; empty when it has none.
std::string osReleasePrettyName(const std::string& osRelease);

}  // namespace tilewick
