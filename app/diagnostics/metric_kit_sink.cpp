#include "app/diagnostics/metric_kit_sink.hpp"

#include "app/diagnostics/diagnostics.hpp"

namespace tilewick {

void MetricKitSink::didReceiveDiagnosticPayloads(const std::vector<std::string>& payloads) {
  for (const auto& payload : payloads) diagnostics_.saveMetricKitPayload(payload);
}

}  // namespace tilewick
