#pragma once
// Handing a finished report to the user's own programs: a new e-mail with the
// file attached, or the file shown in the file manager. Main thread; nothing
// waits for those programs.
#include <string>

namespace tilewick {

class ReportSharing {
 public:
  virtual ~ReportSharing() = default;
  // Whether a new e-mail with this file attached can be opened.
  virtual bool canEmail(const std::string& attachment) = 0;
  virtual void email(const std::string& recipient, const std::string& subject, const std::string& body,
                     const std::string& attachment) = 0;
  virtual void showInFileManager(const std::string& path) = 0;
};

}  // namespace tilewick
