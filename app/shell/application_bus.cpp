#include "app/shell/application_bus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tilewick {

ApplicationBus::ApplicationBus(std::function<void(const std::vector<std::string>&)> openURLs)
    : openURLs_(std::move(openURLs)) {
  new ApplicationAdaptor(this);
}

bool ApplicationBus::claim() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object first: a call that started the program through the bus arrives
  // as soon as the name is taken, and must find the object there.
  if (!bus.registerObject(objectPath, this)) return false;
  if (bus.registerService(serviceName)) return true;
  bus.unregisterObject(objectPath);
  return false;
}

bool ApplicationBus::handOff(const std::vector<std::string>& urls) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QStringList uris;
  for (const auto& url : urls) uris << QString::fromStdString(url);
  auto message = QDBusMessage::createMethodCall(serviceName, objectPath, "org.freedesktop.Application",
                                                uris.isEmpty() ? "Activate" : "Open");
  if (uris.isEmpty())
    message << QVariantMap();
  else
    message << uris << QVariantMap();
  const QDBusMessage reply = bus.call(message);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void ApplicationBus::open(const QStringList& uris) {
  std::vector<std::string> urls;
  for (const auto& uri : uris) urls.push_back(uri.toStdString());
  if (openURLs_) openURLs_(urls);
}

void ApplicationAdaptor::Activate(const QVariantMap&) {}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) { bus_->open(uris); }

void ApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

}  // namespace tilewick
