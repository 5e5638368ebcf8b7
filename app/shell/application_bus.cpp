/*
 * Owns a well-known bus name for one process and passes the arguments of later starts to that
 * process as a blocking D-Bus call. The static sender needs no instance. On the receiving side the
 * adaptor's slots pass each call to `ApplicationBus`, which queues the handler on the event loop
 * so the slot returns first. For `Open` and `ActivateAction` the reply travels separately, through
 * an `Answer` closure that keeps the message and sends at most one reply.
 */
#include "app/shell/application_bus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <memory>
#include <utility>

#include "core/app_command.hpp"
#include "core/text.hpp"

namespace tilewick {

namespace {

// Bounds how long a second start stays blocked in `handOff`. When it runs out the outcome is
// `undelivered`, even if the running copy finishes the work afterwards.
constexpr int handOffTimeoutMillis = 10000;

}  // namespace

// The adaptor is a child of this object, so Qt deletes it along with it, and the registration in
// `claim` exports the slots of such adaptors.
ApplicationBus::ApplicationBus(Handlers handlers) : handlers_(std::move(handlers)) { new ApplicationAdaptor(this); }

ApplicationBus::Claim ApplicationBus::claim() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Claim::noBus;
  // The object first: a call that started the program through the bus arrives
  // as soon as the name is taken, and must find the object there.
  if (!bus.registerObject(objectPath, this)) return Claim::taken;
  if (bus.registerService(busName)) return Claim::owner;
  // Without the name the object must not stay exported, so the first step is rolled back.
  bus.unregisterObject(objectPath);
  return Claim::taken;
}

ApplicationBus::HandOff ApplicationBus::handOff(const std::vector<std::string>& urls,
                                                const std::vector<std::string>& flags) {
  using Outcome = HandOff::Outcome;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return {Outcome::undelivered, "no session bus"};
  QStringList uris;
  for (const auto& url : urls) uris << QString::fromStdString(url);
  QStringList arguments;
  for (const auto& flag : flags) arguments << QString::fromStdString(flag);
  QDBusMessage message;
  // With nothing to pass on, the start is a plain activation; flags alone are enough to make it an
  // `Open` call with an empty URL list.
  if (uris.isEmpty() && arguments.isEmpty()) {
    message = QDBusMessage::createMethodCall(busName, objectPath, "org.freedesktop.Application", "Activate");
    // The interface's `Activate` takes one map, so an empty one is sent to match its signature.
    message << QVariantMap();
  } else {
    QVariantMap platformData;
    // The key is left out when there are no flags; `open` reads a missing key as an empty list.
    if (!arguments.isEmpty()) platformData.insert(argumentsKey, arguments);
    message = QDBusMessage::createMethodCall(busName, objectPath, "org.freedesktop.Application", "Open");
    message << uris << platformData;
  }
  // `QDBus::Block` waits without running the event loop, so nothing else in this thread is served
  // meanwhile.
  const QDBusMessage reply = bus.call(message, QDBus::Block, handOffTimeoutMillis);
  if (reply.type() == QDBusMessage::ReplyMessage) return {};
  // Only this error name means that the running copy handled the call and reported a failure. Any
  // other error, including the `InvalidArgs` sent by `refuse`, ends up as `undelivered`.
  if (reply.errorName() == notDoneError) return {Outcome::notDone, reply.errorMessage().toStdString()};
  return {Outcome::undelivered,
          reply.errorMessage().isEmpty() ? reply.errorName().toStdString() : reply.errorMessage().toStdString()};
}

std::optional<std::string> ApplicationBus::openRefusal(const QStringList& uris, const QStringList& flags) {
  const auto limit = static_cast<qsizetype>(quire::AppCommand::maxUrlBytes);
  for (const auto& [what, list] : {std::pair{"URLs", &uris}, std::pair{"flags", &flags}}) {
    // The limit holds for each list by itself: 100 URLs with 100 flags pass, 101 of either do not.
    // A flag's value is an entry of its own, so `--open-editor 2` counts as two.
    if (list->size() > maxURLsPerCall) {
      return "At most " + std::to_string(maxURLsPerCall) + " " + what + " are taken in one call; this one has " +
             std::to_string(list->size()) + ".";
    }
    // A UTF-16 unit is at least one byte in UTF-8: a long text is refused unconverted.
    for (const QString& item : *list) {
      // The second test catches text that is short in units but long in bytes: "é" is one unit and
      // two bytes, so slightly over half the limit of them passes the first test and fails this
      // one.
      if (item.size() > limit || item.toUtf8().size() > limit) {
        // The text is cut to 100 units before it is escaped, so the work on an oversized item
        // stays small.
        return std::string("One of the ") + what + " is longer than " + std::to_string(limit) + " bytes: " +
               quire::text::shortened(quire::text::escapedForLog(item.left(100).toStdString()), 80);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> ApplicationBus::open(const QStringList& uris, const QVariantMap& platformData,
                                                Answer answer) {
  const QStringList arguments = platformData.value(argumentsKey).toStringList();
  // Returning here leaves `answer` uncalled and queues nothing; reporting the refusal is up to the
  // caller.
  if (auto refusal = openRefusal(uris, arguments)) return refusal;
  std::vector<std::string> urls;
  for (const auto& uri : uris) urls.push_back(uri.toStdString());
  std::vector<std::string> flags;
  for (const auto& argument : arguments) flags.push_back(argument.toStdString());
  // With `this` as the context object, Qt drops the queued task if the bus object is destroyed
  // before it runs. The lists are moved in because the D-Bus arguments are gone by then.
  QTimer::singleShot(0, this, [this, urls = std::move(urls), flags = std::move(flags), answer = std::move(answer)] {
    if (handlers_.open)
      handlers_.open(urls, flags, answer);
    else
      answer(std::nullopt);
  });
  // Says only that the call was accepted; its outcome arrives through `answer`.
  return std::nullopt;
}

// Takes no `Answer`: the D-Bus reply goes out when the slot returns, before the handler has run.
void ApplicationBus::activate() {
  QTimer::singleShot(0, this, [this] {
    if (handlers_.activate) handlers_.activate();
  });
}

void ApplicationBus::activateAction(const QString& name, Answer answer) {
  QTimer::singleShot(0, this, [this, name = name.toStdString(), answer = std::move(answer)] {
    // An unset handler still answers, as success, so that the caller is not left waiting for its
    // timeout.
    if (handlers_.activateAction)
      handlers_.activateAction(name, answer);
    else
      answer(std::nullopt);
  });
}

void ApplicationAdaptor::Activate(const QVariantMap&) { bus_->activate(); }

namespace {

void refuse(const QDBusMessage& message, const std::string& refusal) {
  // Stops Qt from sending its own empty reply when the slot returns, which would otherwise be a
  // second answer to the same call.
  message.setDelayedReply(true);
  QDBusConnection::sessionBus().send(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(refusal)));
}

// Answers the call once, when what it asked for is known.
ApplicationBus::Answer answerLater(const QDBusMessage& message) {
  message.setDelayedReply(true);
  // `std::function` may be copied on its way to the handler; the shared flag makes all copies
  // count as one, so a second answer from any of them is dropped.
  return [message, answered = std::make_shared<bool>(false)](const std::optional<std::string>& failure) {
    if (std::exchange(*answered, true)) return;
    QDBusConnection::sessionBus().send(
        failure ? message.createErrorReply(ApplicationBus::notDoneError, QString::fromStdString(*failure))
                : message.createReply());
  };
}

}  // namespace

// Qt fills in the trailing `QDBusMessage` itself; it is not part of the signature that callers
// see.
void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData, const QDBusMessage& message) {
  // The refusal answers the call itself; the answer given to `open` is then never told.
  if (auto refusal = bus_->open(uris, platformData, answerLater(message))) refuse(message, *refusal);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&,
                                        const QDBusMessage& message) {
  // Counted in UTF-16 units: 256 pass, 257 are refused before the name is converted or queued.
  if (name.size() > ApplicationBus::maxActionNameLength) {
    return refuse(message, "An action name is at most " + std::to_string(ApplicationBus::maxActionNameLength) +
                               " characters long.");
  }
  bus_->activateAction(name, answerLater(message));
}

}  // namespace tilewick
