#pragma once
// Receives the crash and hang payloads and keeps each as a file.
#include <string>
#include <vector>

namespace tilewick {

class Diagnostics;

class MetricKitSink {
 public:
  explicit MetricKitSink(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

  // On the delivering thread, in order.
  void didReceiveDiagnosticPayloads(const std::vector<std::string>& payloads);

 private:
  Diagnostics& diagnostics_;
};

}  // namespace tilewick
