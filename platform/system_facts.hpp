#pragma once
// Facts about the computer and this process for the diagnostics summary.
#include <cstdint>
#include <string>

namespace tilewick {

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;
  // The hardware model; empty when unknown.
  virtual std::string hardwareModel() = 0;
  virtual int processorCount() = 0;
  virtual uint64_t physicalMemoryBytes() = 0;
  // The most memory this process has held at once.
  virtual uint64_t peakResidentBytes() = 0;
  // The operating system's name and version.
  virtual std::string systemVersion() = 0;
  virtual std::string executablePath() = 0;
};

}  // namespace tilewick
