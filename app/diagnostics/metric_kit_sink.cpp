/*
 * Saves a batch of payloads one by one through the diagnostics object, in order.
 */
#include "app/diagnostics/metric_kit_sink.hpp"

#include "app/diagnostics/diagnostics.hpp"

namespace tilewick {

void ProblemPayloadSink::receiveProblemPayloads(const std::vector<std::string>& payloads) {
  for (const auto& payload : payloads) diagnostics_.saveProblemPayload(payload);
}

}  // namespace tilewick
