/*
 * Hands a delivered payload and its kind to the diagnostics object for saving.
 */
#include "app/diagnostics/problem_payload_sink.hpp"

#include "app/diagnostics/diagnostics.hpp"

namespace tilewick {

void ProblemPayloadSink::receiveProblemPayload(ProblemKind kind, const std::string& payload) {
  diagnostics_.saveProblemPayload(kind, payload);
}

}  // namespace tilewick
