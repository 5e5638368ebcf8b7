#include "platform/linux/desktop_app_launcher.hpp"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>


namespace tilewick {

namespace {
bool wellFormedAppId(const std::string& appId) {
  if (appId.empty() || appId.size() > 255) return false;
  for (char c : appId) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return appId.front() != '.';
}
}  // namespace

std::optional<std::string> DesktopAppLauncher::location(const std::string& appId) {
  if (!wellFormedAppId(appId)) return std::nullopt;
  const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                               QString::fromStdString(appId + ".desktop"));
  if (found.isEmpty()) return std::nullopt;
  return found.toStdString();
}

void DesktopAppLauncher::open(const std::string& location,
                              std::function<void(std::optional<std::string> error)> completion) {
  if (!QFileInfo::exists(QString::fromStdString(location))) {
    completion("No application at " + location);
    return;
  }
  const bool started = QProcess::startDetached("gio", {"launch", QString::fromStdString(location)});
  completion(started ? std::nullopt : std::optional<std::string>("Couldn't run gio launch"));
}

}  // namespace tilewick
