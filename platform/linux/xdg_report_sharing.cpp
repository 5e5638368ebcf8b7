/*
 * Hands a report over without blocking the caller: mail goes out through a detached child process,
 * and showing a file goes through an asynchronous session-bus call. The bus call's outcome arrives
 * later in a callback, which decides whether the folder is opened instead. No state is kept
 * between calls.
 */
#include "platform/linux/xdg_report_sharing.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

#include "platform/linux/child_process.hpp"

namespace tilewick {

namespace {

// "/tmp/a.json" gives "/tmp", "/a.json" gives "/" rather than an empty string, and a bare "a.json"
// gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> xdgEmailArguments(const std::string& recipient, const std::string& subject,
                                           const std::string& body, const std::string& attachment) {
  // Each text is an element of its own, so spaces or quotes in a subject cannot split it into
  // several arguments.
  return {"xdg-email", "--subject", subject, "--body", body, "--attach", attachment, recipient};
}

bool XdgReportSharing::canEmail(const std::string& attachment) {
  return !attachment.empty() && ChildProcess::onPath("xdg-email");
}

void XdgReportSharing::email(const std::string& recipient, const std::string& subject, const std::string& body,
                             const std::string& attachment) {
  ChildProcess::startDetached(xdgEmailArguments(recipient, subject, body, attachment));
}

void XdgReportSharing::showInFileManager(const std::string& path) {
  auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                QStringLiteral("/org/freedesktop/FileManager1"),
                                                QStringLiteral("org.freedesktop.FileManager1"),
                                                QStringLiteral("ShowItems"));
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  message << QStringList{uri} << QString();
  auto bus = QDBusConnection::sessionBus();
  const std::string folder = folderOf(path);
  if (!bus.isConnected()) {
    ChildProcess::startDetached({"xdg-open", folder});
    return;
  }
  // A reply that takes longer than 5000 ms counts as an error too. The callback runs after this
  // method has returned, so it holds its own copy of the folder, and the parentless watcher must
  // delete itself.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
    if (QDBusPendingReply<>(*finished).isError()) ChildProcess::startDetached({"xdg-open", folder});
    finished->deleteLater();
  });
}

}  // namespace tilewick
