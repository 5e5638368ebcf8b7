#pragma once
// The program's actions for other programs and scripts: a D-Bus interface on
// the session bus with one method per action, the listing of layouts and
// workspaces, failures as D-Bus errors carrying the texts the user reads, and
// desktop-entry actions for the common phrases. Every action becomes one
// command performed by the delegate, as a URL or a palette entry would be.
// `ShortcutActions` holds the logic; `DBusActions` only exports it. Main thread.
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell_context.hpp"

namespace tilewick {

struct ShortcutError {
  enum class Kind { needsAccessibility, badZone, notFound, appNotFound, failed };
  Kind kind = Kind::needsAccessibility;
  std::string what;  // for notFound and appNotFound; for failed, the whole reason
  std::string text() const;
  // The D-Bus error name.
  std::string name() const;
  friend bool operator==(const ShortcutError&, const ShortcutError&) = default;
};

using Entity = std::pair<quire::Uuid, std::string>;

class ShortcutActions {
 public:
  explicit ShortcutActions(ShellContext& shell);

  // Hears each action's outcome once: nothing when it was done, else the error
  // the caller reports. It is told before anything modal could show.
  using Reply = std::function<void(const std::optional<ShortcutError>& error)>;

  // Hands the command to the delegate; false before the services run.
  bool runShortcutCommand(const quire::AppCommand& command, Reply reply);
  std::vector<Entity> layoutEntities();
  std::vector<Entity> workspaceEntities();
  // The entities whose ids are given, in configuration order.
  static std::vector<Entity> entitiesFor(const std::vector<Entity>& all, const std::vector<quire::Uuid>& ids);

  void snapWindow(std::int64_t zone, Reply reply);
  void moveApp(const std::string& app, std::int64_t zone, Reply reply);
  // The layout and workspace by id; `shownName` names them in the error.
  void applyLayout(const quire::Uuid& id, const std::string& shownName, quire::AppCommand::DisplayTarget display,
                   Reply reply);
  void restoreWorkspace(const quire::Uuid& id, const std::string& shownName, Reply reply);
  void tidyWindows(bool allDisplays, Reply reply);
  void undo(Reply reply);
  void redo(Reply reply);
  void meetingMode(quire::AppCommand::Meeting action, Reply reply);
  void restoreDisplays(Reply reply);
  void showZones(Reply reply);

 private:
  void hand(const quire::AppCommand& command, Reply reply);

  ShellContext& shell_;
};

// The [Desktop Action ...] groups of tilewick.desktop for the common phrases,
// and the value of its Actions= key.
std::string desktopEntryActions();
std::string desktopEntryActionNames();
// The URL a desktop action runs; none for a name that is not one.
std::optional<std::string> desktopActionURL(const std::string& name);

class DBusActions : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "io.tilewick.Actions")

 public:
  static constexpr const char* objectPath = "/io/tilewick/Actions";
  // A longer text argument is refused before anything looks at it.
  static constexpr qsizetype maxArgumentLength = 1024;

  explicit DBusActions(ShortcutActions& actions, QObject* parent = nullptr);
  // Exports the object on the session bus, beside the application object that
  // holds the program's name; false without a session bus.
  bool registerOnSessionBus();

 public Q_SLOTS:
  void SnapWindowToZone(int zone);
  void MoveAppToZone(const QString& app, int zone);
  // The layout's id (or its name); display a number, "main" or "underPointer".
  void ApplyLayout(const QString& layout, const QString& display);
  void RestoreWorkspace(const QString& workspace);
  void TidyWindows(bool allDisplays);
  void UndoWindowMove();
  void RedoWindowMove();
  // "start", "end" or "toggle".
  void MeetingMode(const QString& action);
  void RestoreWindowsForTheseDisplays();
  void ShowZones();
  // Lines of id, a tab and the name, in configuration order.
  QStringList ListLayouts();
  QStringList ListWorkspaces();

 private:
  // Answers the call once the action's outcome is known; nothing outside a call.
  ShortcutActions::Reply replier();
  // Answers the error for the first argument over maxArgumentLength; true then.
  bool refusedAsTooLong(std::initializer_list<std::pair<const char*, const QString*>> arguments);
  // The entity named by an id or, failing that, a name.
  std::optional<Entity> find(const std::vector<Entity>& all, const QString& given) const;

  ShortcutActions& actions_;
};

}  // namespace tilewick
