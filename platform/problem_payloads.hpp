#pragma once
// Crash and hang reports of this program, delivered as JSON payloads on a
// thread of the source's choosing (a crash of the previous run arrives at the
// next subscription).
#include <functional>
#include <string>

namespace tilewick {

enum class ProblemKind { crash, hang };

class ProblemPayloadSource {
 public:
  using Deliver = std::function<void(ProblemKind kind, const std::string& json)>;
  virtual ~ProblemPayloadSource() = default;
  // Called once per process; the delivery function lives as long as the process.
  virtual void subscribe(Deliver deliver) = 0;
};

}  // namespace tilewick
