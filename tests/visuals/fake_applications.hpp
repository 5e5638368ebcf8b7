#pragma once
// Applications whose icons are solid-colour files in a private folder; counts
// the icon lookups.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "platform/applications.hpp"

namespace tilewick::testing {

class FakeApplications final : public Applications {
 public:
  // An application whose icon is a square file filled with `color`.
  void addApp(const std::string& appId, QColor color) {
    const QString path = folder_.filePath(QString::fromStdString(appId) + ".png");
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(color);
    icon.save(path);
    icons_[appId] = path.toStdString();
  }
  // An application whose entry names this Icon= value as it is.
  void addAppWithIconValue(const std::string& appId, std::string value) { icons_[appId] = std::move(value); }

  std::vector<RunningApp> running() override { return {}; }
  std::optional<RunningApp> byPid(Pid) override { return std::nullopt; }
  std::optional<RunningApp> frontmost() override { return std::nullopt; }
  std::optional<std::string> iconPath(const std::string& appId) override {
    lookups.push_back(appId);
    const auto it = icons_.find(appId);
    if (it == icons_.end()) return std::nullopt;
    return it->second;
  }

  QString folder() const { return folder_.path(); }
  std::vector<std::string> lookups;

 private:
  QTemporaryDir folder_;
  std::map<std::string, std::string> icons_;
};

}  // namespace tilewick::testing
