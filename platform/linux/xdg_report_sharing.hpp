#pragma once
// A report handed to the desktop: xdg-email opens a new message with the file
// attached; the file manager shows the file through
// org.freedesktop.FileManager1.ShowItems, else xdg-open opens its folder.
#include <string>
#include <vector>

#include "platform/report_sharing.hpp"

namespace tilewick {

class XdgReportSharing final : public ReportSharing {
 public:
  bool canEmail(const std::string& attachment) override;
  void email(const std::string& recipient, const std::string& subject, const std::string& body,
             const std::string& attachment) override;
  void showInFileManager(const std::string& path) override;
};

// The argument vector of xdg-email for one message.
std::vector<std::string> xdgEmailArguments(const std::string& recipient, const std::string& subject,
                                           const std::string& body, const std::string& attachment);

}  // namespace tilewick
