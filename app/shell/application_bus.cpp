#include "app/shell/application_bus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace tilewick {

namespace {

constexpr int handOffTimeoutMillis = 10000;

}  // namespace

ApplicationBus::ApplicationBus(Handlers handlers) : handlers_(std::move(handlers)) { new ApplicationAdaptor(this); }

ApplicationBus::Claim ApplicationBus::claim() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Claim::noBus;
  // The object first: a call that started the program through the bus arrives
  // as soon as the name is taken, and must find the object there.
  if (!bus.registerObject(objectPath, this)) return Claim::taken;
  if (bus.registerService(busName)) return Claim::owner;
  bus.unregisterObject(objectPath);
  return Claim::taken;
}

std::optional<std::string> ApplicationBus::handOff(const std::vector<std::string>& urls,
                                                   const std::vector<std::string>& flags) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return "no session bus";
  QStringList uris;
  for (const auto& url : urls) uris << QString::fromStdString(url);
  QStringList arguments;
  for (const auto& flag : flags) arguments << QString::fromStdString(flag);
  QDBusMessage message;
  if (uris.isEmpty() && arguments.isEmpty()) {
    message = QDBusMessage::createMethodCall(busName, objectPath, "org.freedesktop.Application", "Activate");
    message << QVariantMap();
  } else {
    QVariantMap platformData;
    if (!arguments.isEmpty()) platformData.insert(argumentsKey, arguments);
    message = QDBusMessage::createMethodCall(busName, objectPath, "org.freedesktop.Application", "Open");
    message << uris << platformData;
  }
  const QDBusMessage reply = bus.call(message, QDBus::Block, handOffTimeoutMillis);
  if (reply.type() == QDBusMessage::ReplyMessage) return std::nullopt;
  return reply.errorMessage().isEmpty() ? reply.errorName().toStdString() : reply.errorMessage().toStdString();
}

void ApplicationBus::open(const QStringList& uris, const QVariantMap& platformData) {
  std::vector<std::string> urls;
  for (const auto& uri : uris) urls.push_back(uri.toStdString());
  std::vector<std::string> flags;
  for (const auto& argument : platformData.value(argumentsKey).toStringList()) flags.push_back(argument.toStdString());
  QTimer::singleShot(0, this, [this, urls = std::move(urls), flags = std::move(flags)] {
    if (handlers_.open) handlers_.open(urls, flags);
  });
}

void ApplicationBus::activate() {
  QTimer::singleShot(0, this, [this] {
    if (handlers_.activate) handlers_.activate();
  });
}

void ApplicationBus::activateAction(const QString& name) {
  QTimer::singleShot(0, this, [this, name = name.toStdString()] {
    if (handlers_.activateAction) handlers_.activateAction(name);
  });
}

void ApplicationAdaptor::Activate(const QVariantMap&) { bus_->activate(); }

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData) {
  bus_->open(uris, platformData);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&) {
  bus_->activateAction(name);
}

}  // namespace tilewick
