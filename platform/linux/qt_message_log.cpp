#include "platform/linux/qt_message_log.hpp"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <string_view>

namespace tilewick {

namespace {

std::function<void(const QtMessage&)>& keeper() {
  static auto* keep = new std::function<void(const QtMessage&)>();  // lives to the very end of the process
  return *keep;
}

QtMessage::Kind kindOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return QtMessage::Kind::debug;
    case QtInfoMsg: return QtMessage::Kind::info;
    case QtWarningMsg: return QtMessage::Kind::warning;
    case QtCriticalMsg: return QtMessage::Kind::critical;
    case QtFatalMsg: return QtMessage::Kind::fatal;
  }
  return QtMessage::Kind::warning;
}

// Notes on the session's set-up that Qt copes with by itself and a user can do
// nothing about: kept in the log, not printed.
bool isSetUpNote(const QString& message) { return message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"); }

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const std::string_view category = context.category ? context.category : "default";
  const bool note = type == QtWarningMsg && isSetUpNote(message);
  keeper()({note ? QtMessage::Kind::info : kindOf(type), category == "default" ? "qt" : std::string(category),
            message.toStdString()});
  if (note) return;
  const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
}

}  // namespace

void forwardQtMessages(std::function<void(const QtMessage&)> keep) {
  keeper() = std::move(keep);
  qInstallMessageHandler(onQtMessage);
}

}  // namespace tilewick
