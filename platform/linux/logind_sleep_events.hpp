#pragma once
// Sleep as logind announces it (PrepareForSleep), and the screens going dark
// as the session's screen saver announces it (ActiveChanged). A delay inhibitor
// is held while awake so that the handlers' work gets a moment before sleep.
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>
#include <vector>

#include "platform/sleep_events.hpp"

namespace tilewick {

class LogindSleepEvents final : public QObject, public SleepEvents {
  Q_OBJECT

 public:
  LogindSleepEvents();
  void onSleep(std::function<void()> handler) override;

 private Q_SLOTS:
  void prepareForSleep(bool starting);
  void screenSaverActiveChanged(bool active);

 private:
  void takeInhibitor();
  void fire();

  std::vector<std::function<void()>> handlers_;
  QDBusUnixFileDescriptor inhibitor_;
};

}  // namespace tilewick
