#pragma once
// In-memory stand-ins for the other ports of the diagnostics: alerts answered from a script, the report hand-over, system facts and the
// crash and hang report source.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/alerts.hpp"
#include "platform/problem_payloads.hpp"
#include "platform/report_sharing.hpp"
#include "platform/system_facts.hpp"

namespace tilewick {

// Answers each alert at once with the next scripted answer (the first button
// when none is left); while `hold` is set, alerts stay up until the test
// answers them, and the same alert asked for again reads as dismissed.
class ScriptedAlerts final : public Alerts {
 public:
  void ask(const AlertRequest& request, AlertAnswered answered) override {
    shown.push_back(request);
    if (hold) {
      for (const auto& [open, _] : pending) {
        if (open.message != request.message) continue;
        if (answered) answered(AlertAnswer{request.buttons.empty() ? 0 : request.buttons.size() - 1, false, false});
        return;
      }
      pending.emplace_back(request, std::move(answered));
      return;
    }
    AlertAnswer answer{0, request.accessory && request.accessory->checked, false};
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (answered) answered(answer);
  }
  // Answers the held alert with that message.
  bool answer(const std::string& message, const AlertAnswer& answer) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->first.message != message) continue;
      AlertAnswered answered = std::move(it->second);
      pending.erase(it);
      if (answered) answered(answer);
      return true;
    }
    return false;
  }

  std::deque<AlertAnswer> answers;
  std::vector<AlertRequest> shown;
  bool hold = false;
  std::vector<std::pair<AlertRequest, AlertAnswered>> pending;
};

class RecordingReportSharing final : public ReportSharing {
 public:
  struct Email {
    std::string recipient, subject, body, attachment;
  };
  bool canEmail(const std::string&) override { return emailAvailable; }
  void email(const std::string& recipient, const std::string& subject, const std::string& body,
             const std::string& attachment) override {
    emails.push_back({recipient, subject, body, attachment});
  }
  void showInFileManager(const std::string& path) override { shown.push_back(path); }

  bool emailAvailable = true;
  std::vector<Email> emails;
  std::vector<std::string> shown;
};

class SimSystemFacts final : public SystemFacts {
 public:
  std::string hardwareModel() override { return model; }
  int processorCount() override { return processors; }
  uint64_t physicalMemoryBytes() override { return memory; }
  uint64_t peakResidentBytes() override { return peakResident; }
  std::string systemVersion() override { return version; }
  std::string executablePath() override { return executable; }

  std::string model = "ThinkPad T14 Gen 3";
  int processors = 8;
  uint64_t memory = uint64_t{16} << 30;
  uint64_t peakResident = uint64_t{48} << 20;
  std::string version = "Debian GNU/Linux 12 (bookworm), kernel 6.1.0";
  std::string executable = "/usr/bin/tilewick";
};

class SimProblemPayloadSource final : public ProblemPayloadSource {
 public:
  void subscribe(Deliver deliver) override {
    ++subscriptions;
    deliver_ = std::move(deliver);
  }
  // Delivers as the real source would, on the caller's thread.
  void deliver(ProblemKind kind, const std::string& json) {
    if (deliver_) deliver_(kind, json);
  }
  int subscriptions = 0;

 private:
  Deliver deliver_;
};

}  // namespace tilewick
