#pragma once
// Crash and hang reports of this program, delivered as JSON payloads on a
// thread of the source's choosing (a crash of the previous run arrives at the
// next subscription).
#include <functional>
#include <string>

namespace tilewick {

// A hang while the machine gave the main thread no CPU is kept as a report
// but is not the program's problem.
enum class ProblemKind { crash, hang, starvedHang };

class ProblemPayloadSource {
 public:
  using Deliver = std::function<void(ProblemKind kind, const std::string& json)>;
  virtual ~ProblemPayloadSource() = default;
  // Called once per process; the delivery function lives as long as the process.
  virtual void subscribe(Deliver deliver) = 0;
};

}  // namespace tilewick
