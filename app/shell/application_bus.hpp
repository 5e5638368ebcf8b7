#pragma once
// The program on the session bus: one running copy owns the name, and a second
// start hands its URLs and flags to it over org.freedesktop.Application.Open
// and exits. The running copy answers once it knows what it did: nothing, or
// one line naming each URL, flag or action it refused or found nothing for.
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

  // Told once what became of a call: nothing when all of it was done, else
  // the one line that names what was not.
  using Answer = std::function<void(const std::optional<std::string>& failure)>;

  struct Handlers {
    // URLs, then the flags (the command line without the program and URLs).
    std::function<void(const std::vector<std::string>& urls, const std::vector<std::string>& flags, Answer answer)>
        open;
    // The program was started again without anything to do.
    std::function<void()> activate;
    // A desktop-entry action by its name.
    std::function<void(const std::string& name, Answer answer)> activateAction;
  };

  // The error a call answers when the running copy refused or found nothing
  // for part of it; its message is the line the second start prints.
  static constexpr const char* notDoneError = "io.tilewick.Error.NotDone";

  enum class Claim { owner, taken, noBus };

  explicit ApplicationBus(Handlers handlers);

  // Takes the name and exports the application object.
  Claim claim();
  // What became of a hand-off: taken, not done (the running copy names what it
  // refused or could not find), or not delivered at all.
  struct HandOff {
    enum class Outcome { taken, notDone, undelivered };
    Outcome outcome = Outcome::taken;
    std::string error;
  };
  // Hands the URLs and flags to the copy that holds the name and waits for
  // what it did.
  static HandOff handOff(const std::vector<std::string>& urls, const std::vector<std::string>& flags);

  // One Open call takes at most this many URLs and flags, each of at most
  // AppCommand::maxUrlBytes bytes; a call beyond them is refused whole.
  static constexpr int maxURLsPerCall = 100;
  // Desktop actions have short names; a longer one is refused unread.
  static constexpr qsizetype maxActionNameLength = 256;
  // Why the arguments of an Open call are refused; nothing when they are taken.
  // Only sizes are looked at, so a huge call costs no more than its count.
  static std::optional<std::string> openRefusal(const QStringList& uris, const QStringList& flags);

  // Each runs its handler on the next turn of the event loop; `open` answers
  // the refusal at once instead when there is one.
  std::optional<std::string> open(const QStringList& uris, const QVariantMap& platformData, Answer answer);
  void activate();
  void activateAction(const QString& name, Answer answer);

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
