#pragma once
// Receives the crash and hang payloads and keeps each as a file.
#include <string>

#include "platform/problem_payloads.hpp"

namespace tilewick {

class Diagnostics;

class ProblemPayloadSink {
 public:
  explicit ProblemPayloadSink(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

  // On the delivering thread, in order.
  void receiveProblemPayload(ProblemKind kind, const std::string& payload);

 private:
  Diagnostics& diagnostics_;
};

}  // namespace tilewick
