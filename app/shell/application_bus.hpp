#pragma once
// The program on the session bus: one running copy owns the name, and a second
// start hands its URLs to it over org.freedesktop.Application.Open and exits.
#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

namespace tilewick {

class ApplicationBus : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* serviceName = "io.tilewick.Tilewick";
  static constexpr const char* objectPath = "/io/tilewick/Tilewick";

  explicit ApplicationBus(std::function<void(const std::vector<std::string>&)> openURLs);

  // Takes the name; false when another copy holds it (or there is no bus).
  bool claim();
  // Hands the URLs to the copy that holds the name; false when none answered.
  static bool handOff(const std::vector<std::string>& urls);

  void open(const QStringList& uris);

 private:
  std::function<void(const std::vector<std::string>&)> openURLs_;
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationAdaptor(ApplicationBus* bus) : QDBusAbstractAdaptor(bus), bus_(bus) {}

 public Q_SLOTS:
  void Activate(const QVariantMap& platformData);
  void Open(const QStringList& uris, const QVariantMap& platformData);
  void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

 private:
  ApplicationBus* bus_;
};

}  // namespace tilewick
