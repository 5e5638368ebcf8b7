#pragma once
// The program on the session bus: one running copy owns the name, and a second
// start hands its URLs and flags to it over org.freedesktop.Application.Open
// and exits. The running copy answers a call first and then performs it, so a
// command that shows a modal alert never holds the caller.
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tilewick {

// The program's name on the session bus.
inline constexpr const char* busName = "io.tilewick.Tilewick";

class ApplicationBus : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* objectPath = "/io/tilewick/Tilewick";
  // The platform-data key of Open that carries the second copy's flags.
  static constexpr const char* argumentsKey = "tilewick-arguments";

  struct Handlers {
    // URLs, then the flags (the command line without the program and URLs).
    std::function<void(const std::vector<std::string>& urls, const std::vector<std::string>& flags)> open;
    // The program was started again without anything to do.
    std::function<void()> activate;
    // A desktop-entry action by its name.
    std::function<void(const std::string& name)> activateAction;
  };

  enum class Claim { owner, taken, noBus };

  explicit ApplicationBus(Handlers handlers);

  // Takes the name and exports the application object.
  Claim claim();
  // Hands the URLs and flags to the copy that holds the name; the error text
  // when the call failed.
  static std::optional<std::string> handOff(const std::vector<std::string>& urls,
                                            const std::vector<std::string>& flags);

  // One Open call takes at most this many URLs and flags, each of at most
  // AppCommand::maxUrlBytes bytes; a call beyond them is refused whole.
  static constexpr int maxURLsPerCall = 100;
  // Desktop actions have short names; a longer one is refused unread.
  static constexpr qsizetype maxActionNameLength = 256;
  // Why the arguments of an Open call are refused; nothing when they are taken.
  // Only sizes are looked at, so a huge call costs no more than its count.
  static std::optional<std::string> openRefusal(const QStringList& uris, const QStringList& flags);

  // Each runs its handler once the call has been answered; `open` answers the
  // refusal instead when there is one.
  std::optional<std::string> open(const QStringList& uris, const QVariantMap& platformData);
  void activate();
  void activateAction(const QString& name);

 private:
  Handlers handlers_;
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  explicit ApplicationAdaptor(ApplicationBus* bus) : QDBusAbstractAdaptor(bus), bus_(bus) {}

 public Q_SLOTS:
  void Activate(const QVariantMap& platformData);
  void Open(const QStringList& uris, const QVariantMap& platformData, const QDBusMessage& message);
  void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData,
                      const QDBusMessage& message);

 private:
  ApplicationBus* bus_;
};

}  // namespace tilewick
