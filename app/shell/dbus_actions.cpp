/*
 * Exposes window actions as D-Bus methods and as desktop-entry actions. A D-Bus slot checks its
 * text arguments, resolves names to ids and calls the matching `ShortcutActions` method with a
 * reply closure. That method validates further, builds one `AppCommand` and passes it through
 * `hand` to the shell, whose outcome returns through the closure as a D-Bus reply or error. The
 * desktop-entry functions stand apart: they all read one table that maps action ids to URLs.
 */
#include "app/shell/dbus_actions.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/shell/palette_model.hpp"
#include "core/text.hpp"

namespace tilewick {

using quire::AppCommand;

// For the two not-found kinds `what` is the start of the sentence, such as "The layout “Main”",
// and the rest is added here. For `failed` it is already the complete text.
std::string ShortcutError::text() const {
  switch (kind) {
    case Kind::needsAccessibility:
      return "Tilewick needs window access before it can move windows. It needs an X11 session with a window manager.";
    case Kind::badZone:
      return "Zone numbers start at 1.";
    case Kind::notFound:
      return what + " wasn't found. It may have been renamed or deleted in Tilewick.";
    case Kind::appNotFound:
      // Apps are not Tilewick's to rename: the user starts them or spells them otherwise.
      return what + " wasn't found. Check that the app is running and how its name is spelled.";
    case Kind::failed:
      return what;
  }
  return {};
}

// Callers can tell errors apart by these names, so changing one breaks scripts that test for it.
std::string ShortcutError::name() const {
  switch (kind) {
    case Kind::needsAccessibility: return "io.tilewick.Error.NeedsWindowAccess";
    case Kind::badZone: return "io.tilewick.Error.BadZone";
    // Both kinds share one name; only their texts differ in the advice they give.
    case Kind::notFound:
    case Kind::appNotFound: return "io.tilewick.Error.NotFound";
    case Kind::failed: return "io.tilewick.Error.Failed";
  }
  return {};
}

namespace {

// A name as an error quotes it: short enough for a notification, whatever was sent.
std::string quoted(const std::string& name) { return "\u201C" + quire::text::shortened(name, 100) + "\u201D"; }

}  // namespace

ShortcutActions::ShortcutActions(ShellContext& shell) : shell_(shell) {}

bool ShortcutActions::runShortcutCommand(const AppCommand& command, Reply reply) {
  // The reply has not been called when this returns false, so the caller has to answer; `hand`
  // does so.
  if (!shell_.snap()) return false;
  shell_.logger().notice("Shortcuts action " + quire::forLog(command));
  // The shell reports a failure as plain text; it is wrapped as `failed`, which passes the text on
  // unchanged.
  shell_.perform(command, "D-Bus action", [reply = std::move(reply)](const std::optional<std::string>& failure) {
    if (failure)
      reply(ShortcutError{ShortcutError::Kind::failed, *failure});
    else
      reply(std::nullopt);
  });
  // True means handed over, not succeeded.
  return true;
}

// Returns copies, so the list stays valid when the configuration changes later.
std::vector<Entity> ShortcutActions::layoutEntities() {
  std::vector<Entity> out;
  for (const auto& l : shell_.store().config().layouts) out.emplace_back(l.id, l.name);
  return out;
}

std::vector<Entity> ShortcutActions::workspaceEntities() {
  std::vector<Entity> out;
  for (const auto& w : shell_.store().config().workspaces) out.emplace_back(w.id, w.name);
  return out;
}

std::vector<Entity> ShortcutActions::entitiesFor(const std::vector<Entity>& all, const std::vector<quire::Uuid>& ids) {
  std::vector<Entity> out;
  // Walking `all` rather than `ids` gives configuration order, drops unknown ids and ignores
  // repeats: for entities A, B, C and ids C, A, C the result is A, C.
  for (const Entity& e : all) {
    if (std::find(ids.begin(), ids.end(), e.first) != ids.end()) out.push_back(e);
  }
  return out;
}

void ShortcutActions::hand(const AppCommand& command, Reply reply) {
  // `reply` is copied rather than moved into the call, because it is still needed here when the
  // command could not be handed over.
  if (!runShortcutCommand(command, reply)) reply(ShortcutError{ShortcutError::Kind::needsAccessibility, {}});
}

void ShortcutActions::snapWindow(std::int64_t zone, Reply reply) {
  // Users count zones from 1 and commands from 0, so zone 3 becomes `snap(2)`. Refusing anything
  // below 1 keeps a negative index out of the command.
  if (zone < 1) return reply(ShortcutError{ShortcutError::Kind::badZone, {}});
  hand(AppCommand::snap(zone - 1), std::move(reply));
}

void ShortcutActions::moveApp(const std::string& app, std::int64_t zone, Reply reply) {
  if (zone < 1) return reply(ShortcutError{ShortcutError::Kind::badZone, {}});
  const std::string trimmed = quire::text::trimmed(app, quire::text::spacesAndTabs);
  const QString wanted = QString::fromStdString(trimmed);
  bool found = false;
  // A case-insensitive part of the name or the application id is enough: "fire" finds "Firefox".
  // The loop only establishes that some running app matches.
  for (const RunningApp& running : shell_.applications().running()) {
    const bool byName = !running.name.empty() && QString::fromStdString(running.name).contains(wanted, Qt::CaseInsensitive);
    const bool byId = !running.appId.empty() && QString::fromStdString(running.appId).contains(wanted, Qt::CaseInsensitive);
    if (byName || byId) {
      found = true;
      break;
    }
  }
  if (!found) return reply(ShortcutError{ShortcutError::Kind::appNotFound, "An open app called " + quoted(trimmed)});
  // The command carries the text that was asked for, not the app found above, so the choice among
  // several matches is made where the command is performed.
  hand(AppCommand::moveApp(trimmed, zone - 1), std::move(reply));
}

void ShortcutActions::applyLayout(const quire::Uuid& id, const std::string& shownName,
                                  AppCommand::DisplayTarget display, Reply reply) {
  // The id is looked up again in the current configuration because the command identifies a layout
  // by name. One renamed since the caller obtained its id is therefore still found, under its new
  // name.
  for (const Entity& e : layoutEntities()) {
    if (e.first == id) return hand(AppCommand::layout(e.second, display), std::move(reply));
  }
  // `shownName` is used only here: with no entity found, there is no current name to quote.
  reply(ShortcutError{ShortcutError::Kind::notFound, "The layout " + quoted(shownName)});
}

void ShortcutActions::restoreWorkspace(const quire::Uuid& id, const std::string& shownName, Reply reply) {
  // Works as in `applyLayout`: found by id, performed by the current name.
  for (const Entity& e : workspaceEntities()) {
    if (e.first == id) return hand(AppCommand::workspace(e.second), std::move(reply));
  }
  reply(ShortcutError{ShortcutError::Kind::notFound, "The workspace " + quoted(shownName)});
}

void ShortcutActions::tidyWindows(bool allDisplays, Reply reply) { hand(AppCommand::tidy(allDisplays), std::move(reply)); }
void ShortcutActions::undo(Reply reply) { hand(AppCommand::simple(AppCommand::Case::undo), std::move(reply)); }
void ShortcutActions::redo(Reply reply) { hand(AppCommand::simple(AppCommand::Case::redo), std::move(reply)); }
void ShortcutActions::meetingMode(AppCommand::Meeting action, Reply reply) {
  hand(AppCommand::meetingCommand(action), std::move(reply));
}
void ShortcutActions::restoreDisplays(Reply reply) {
  hand(AppCommand::simple(AppCommand::Case::restoreDisplays), std::move(reply));
}
void ShortcutActions::showZones(Reply reply) { hand(AppCommand::simple(AppCommand::Case::showZones), std::move(reply)); }

namespace {

// `id` is both the group name in the desktop entry and the key that `desktopActionURL` looks up,
// while `name` is the label shown to the user.
struct DesktopAction {
  const char* id;
  const char* name;
  const char* url;
};

// The phrases that need no choice; those that pick a layout or a workspace
// open the palette, where the choice is made.
const std::vector<DesktopAction>& desktopActions() {
  // Built once, on first use. The names list and the groups both come from this table, so they
  // can't disagree about which actions exist.
  static const std::vector<DesktopAction> actions = {
      {"TidyWindows", "Tidy Windows", "tilewick://tidy"},
      {"RestoreWorkspace", "Restore Workspace", "tilewick://palette"},
      {"ApplyLayout", "Apply Layout", "tilewick://palette"},
      {"UndoWindowMove", "Undo Window Move", "tilewick://undo"},
      {"MeetingMode", "Meeting Mode", "tilewick://meeting/toggle"},
      {"RestoreDisplays", "Restore Displays", "tilewick://displays/restore"},
  };
  return actions;
}

}  // namespace

std::string desktopEntryActionNames() {
  std::string out;
  // Each id is followed by a semicolon, the last one too, as lists in desktop entries are written:
  // "TidyWindows;RestoreWorkspace;" and so on.
  for (const auto& a : desktopActions()) out += std::string(a.id) + ";";
  return out;
}

std::string desktopEntryActions() {
  std::string out;
  for (const auto& a : desktopActions()) {
    // The leading newline separates each group from what precedes it. The `Exec` line starts the
    // program with the action's URL, so the action takes the same route as a URL typed on the
    // command line.
    out += std::string("\n[Desktop Action ") + a.id + "]\nName=" + a.name + "\nExec=tilewick " + a.url + "\n";
  }
  return out;
}

// The match is exact and case-sensitive.
std::optional<std::string> desktopActionURL(const std::string& name) {
  for (const auto& a : desktopActions())
    if (name == a.id) return a.url;
  return std::nullopt;
}

// Only a reference is kept, so `actions` must outlive this object.
DBusActions::DBusActions(ShortcutActions& actions, QObject* parent) : QObject(parent), actions_(actions) {}

bool DBusActions::registerOnSessionBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // `ExportAllSlots` publishes every slot of the class, so a slot added to it becomes callable by
  // other programs. The result is also false when the path is already in use on this connection.
  return bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots);
}

// Must be called while the slot is running, since the D-Bus context is valid only then.
ShortcutActions::Reply DBusActions::replier() {
  // A direct C++ call has nobody to answer, but the actions call their reply without checking, so
  // they get one that does nothing.
  if (!calledFromDBus()) return [](const std::optional<ShortcutError>&) {};
  // Has to happen before the slot returns, or Qt would report success before the outcome is known.
  setDelayedReply(true);
  // Connection and message are copied into the closure because it can run after the call's context
  // has ended. The shared flag limits all copies of the closure to one answer.
  return [connection = connection(), call = message(), answered = std::make_shared<bool>(false)](
             const std::optional<ShortcutError>& error) {
    if (std::exchange(*answered, true)) return;
    connection.send(error ? call.createErrorReply(QString::fromStdString(error->name()),
                                                  QString::fromStdString(error->text()))
                          : call.createReply());
  };
}

std::optional<Entity> DBusActions::find(const std::vector<Entity>& all, const QString& given) const {
  const std::string text = given.toStdString();
  // An id takes precedence over a name. Text that parses as an id but belongs to no entity still
  // falls through to the name search.
  if (auto id = quire::Uuid::parse(text)) {
    for (const Entity& e : all) {
      if (e.first == *id) return e;
    }
  }
  for (const Entity& e : all) {
    // The whole name must match, apart from case. When several entities share a name, the first in
    // configuration order is taken.
    if (QString::fromStdString(e.second).compare(given, Qt::CaseInsensitive) == 0) return e;
  }
  return std::nullopt;
}

bool DBusActions::refusedAsTooLong(std::initializer_list<std::pair<const char*, const QString*>> arguments) {
  for (const auto& [name, value] : arguments) {
    // Exactly 1024 UTF-16 units still pass. Only the first argument over the limit is reported, as
    // a call can be answered just once.
    if (value->size() <= maxArgumentLength) continue;
    if (calledFromDBus())
      sendErrorReply(QDBusError::InvalidArgs,
                     QString("%1: longer than %2 characters").arg(name).arg(maxArgumentLength));
    // True even outside a D-Bus call, where no error is sent, so the caller skips the action
    // either way.
    return true;
  }
  return false;
}

// The number is passed on unchecked; `snapWindow` refuses values below 1.
void DBusActions::SnapWindowToZone(int zone) { actions_.snapWindow(zone, replier()); }
void DBusActions::MoveAppToZone(const QString& app, int zone) {
  if (refusedAsTooLong({{"app", &app}})) return;
  actions_.moveApp(app.toStdString(), zone, replier());
}

void DBusActions::ApplyLayout(const QString& layout, const QString& display) {
  if (refusedAsTooLong({{"layout", &layout}, {"display", &display}})) return;
  const auto target = AppCommand::parseDisplayTarget(display.toStdString());
  if (!target) {
    // `sendErrorReply` answers the call itself, so this path must return without creating a
    // replier.
    if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, "display: a display number, main or underPointer");
    return;
  }
  const auto entity = find(actions_.layoutEntities(), layout);
  // When nothing was found, a random id stands in that matches no layout. `applyLayout` then takes
  // its not-found path and quotes the caller's own text, so that error is built in one place.
  actions_.applyLayout(entity ? entity->first : quire::Uuid::random(), layout.toStdString(), *target, replier());
}

void DBusActions::RestoreWorkspace(const QString& workspace) {
  if (refusedAsTooLong({{"workspace", &workspace}})) return;
  const auto entity = find(actions_.workspaceEntities(), workspace);
  // A random id serves the same purpose here, leading to the not-found error for workspaces.
  actions_.restoreWorkspace(entity ? entity->first : quire::Uuid::random(), workspace.toStdString(), replier());
}

void DBusActions::TidyWindows(bool allDisplays) { actions_.tidyWindows(allDisplays, replier()); }
void DBusActions::UndoWindowMove() { actions_.undo(replier()); }
void DBusActions::RedoWindowMove() { actions_.redo(replier()); }

void DBusActions::MeetingMode(const QString& action) {
  if (refusedAsTooLong({{"action", &action}})) return;
  const auto meeting = AppCommand::meetingFromRawValue(action.toStdString());
  // An unknown word is refused here, before an action starts, so `meetingMode` receives only
  // parsed values.
  if (!meeting) {
    if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, "action: start, end or toggle");
    return;
  }
  actions_.meetingMode(*meeting, replier());
}

void DBusActions::RestoreWindowsForTheseDisplays() { actions_.restoreDisplays(replier()); }
void DBusActions::ShowZones() { actions_.showZones(replier()); }

namespace {
QStringList lines(const std::vector<Entity>& entities) {
  QStringList out;
  // The id comes first because its text contains no tab: a reader can split at the first tab even
  // if the name has one.
  for (const Entity& e : entities) out << QString::fromStdString(e.first.string() + "\t" + e.second);
  return out;
}
}  // namespace

// The listings return a value, so Qt sends it as the reply when the slot ends; they need no
// replier and work before the shell can perform commands.
QStringList DBusActions::ListLayouts() { return lines(actions_.layoutEntities()); }
QStringList DBusActions::ListWorkspaces() { return lines(actions_.workspaceEntities()); }

}  // namespace tilewick
