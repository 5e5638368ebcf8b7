#pragma once
// Receives the crash and hang payloads and keeps each as a file.
#include <string>
#include <vector>

namespace tilewick {

class Diagnostics;

class ProblemPayloadSink {
 public:
  explicit ProblemPayloadSink(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

  // On the delivering thread, in order.
  void receiveProblemPayloads(const std::vector<std::string>& payloads);

 private:
  Diagnostics& diagnostics_;
};

}  // namespace tilewick
