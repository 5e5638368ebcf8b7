// The program: moves the previous product's storage, makes sure only one copy
// runs (a second one hands its URLs and flags to the first and exits), then
// makes the application delegate on the real ports, exports its actions on the
// session bus and runs the event loop.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/diagnostics/diagnostics.hpp"
#include "app/diagnostics/diagnostics_controller.hpp"
#include "app/services/config_store.hpp"
#include "app/shell/app_delegate.hpp"
#include "app/shell/application_bus.hpp"
#include "app/shell/command_line.hpp"
#include "app/shell/dbus_actions.hpp"
#include "app/shell/status_menu.hpp"
#include "app/shell/legacy_migration.hpp"
#include "app/shell/qt_shell_front_end.hpp"
#include "app/window/log.hpp"
#include "app/window/log_ring.hpp"
#include "app/window/visuals/zone_palette.hpp"
#include "core/text.hpp"
#include "platform/linux/crash_handler.hpp"
#include "platform/linux/desktop_app_launcher.hpp"
#include "platform/linux/font_database_reader.hpp"
#include "platform/linux/heap_release.hpp"
#include "platform/linux/linux_diagnostics_files.hpp"
#include "platform/linux/linux_meeting_signals.hpp"
#include "platform/linux/linux_problem_payloads.hpp"
#include "platform/linux/linux_system_facts.hpp"
#include "platform/linux/linux_user_folders.hpp"
#include "platform/linux/logind_sleep_events.hpp"
#include "platform/linux/qt_beeper.hpp"
#include "platform/linux/qt_draw_panels.hpp"
#include "platform/linux/qt_file_system.hpp"
#include "platform/linux/qt_alerts.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/qt_message_log.hpp"
#include "platform/linux/qt_overlay_window.hpp"
#include "platform/linux/qt_raster_image.hpp"
#include "platform/linux/qt_stack_panels.hpp"
#include "platform/linux/qt_user_defaults.hpp"
#include "platform/linux/termination_signals.hpp"
#include "platform/linux/x11_app_notifications.hpp"
#include "platform/linux/x11_tray_colors.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_displays.hpp"
#include "platform/linux/x11_hotkey_backend.hpp"
#include "platform/linux/x11_input_taps.hpp"
#include "platform/linux/x11_pointer_state.hpp"
#include "platform/linux/x11_session_trust.hpp"
#include "platform/linux/x11_window_access.hpp"
#include "platform/linux/x11_window_creation_source.hpp"
#include "platform/linux/xdg_autostart_login_item.hpp"
#include "platform/linux/xdg_report_sharing.hpp"
#include "platform/linux/xdg_state_file.hpp"

using namespace tilewick;

namespace {

// Qt's warnings and worse show in the report's session log under their category.
void keepQtMessage(const QtMessage& m) {
  // Fatal is tested first, because the next test is a range: it relies on the kinds being declared
  // from mild to severe. Kinds below warning become debug entries.
  const LogLevel level = m.kind == QtMessage::Kind::fatal      ? LogLevel::fault
                         : m.kind >= QtMessage::Kind::warning ? LogLevel::error
                                                              : LogLevel::debug;
  // Goes straight into the ring. The text is cut to the ring's limit, so one long Qt message
  // cannot fill it.
  processLogRing().append({std::chrono::system_clock::now(), level, m.category, logCategory,
                           quire::text::shortened(m.text, LogRing::messageLimit)});
}

}  // namespace

int main(int argc, char* argv[]) {
  releaseLargeBlocksWhenFreed();
  // Help, version and refusals come before Qt, and never reach a running copy.
  const std::vector<std::string> arguments(argv, argv + argc);
  // Read from a copy of argv made before QApplication exists, since Qt removes the options it
  // knows from argv.
  const CommandLine commandLine = readCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLine::Action::help: std::cout << usageText(); return 0;
    case CommandLine::Action::version: std::cout << "tilewick " << Diagnostics::appVersionString() << "\n"; return 0;
    case CommandLine::Action::refuse: std::cerr << commandLine.error << "\n"; return usageExitStatus;
    case CommandLine::Action::run: break;
  }
  // The environment is passed in as a lookup function, so checkSession itself does not depend on
  // getenv. A fatal answer ends the program here; a warning is printed and the start goes on.
  const SessionCheck session = checkSession([](const char* name) { return std::getenv(name); });
  if (session.fatal) {
    std::cerr << "tilewick: " << *session.fatal << "\n";
    return usageExitStatus;
  }
  if (session.warning) std::cerr << "tilewick: " << *session.warning << "\n";
  // Before anything else that runs for long, so that a crash while starting is kept too.
  const std::string diagnosticsFolder = LinuxDiagnosticsFiles(currentUserFolders()).diagnosticsFolder();
  const CrashHandler::Installed crashHandler(diagnosticsFolder);
  forwardQtMessages(keepQtMessage);
  // Hangs are watched from here on, so that a slow start-up leaves a report too.
  QtMainExecutor main;
  // Takes the diagnostics folder that the crash handler was given too, and the main executor,
  // which therefore has to be made before it.
  LinuxProblemPayloads payloads(diagnosticsFolder, main);
  // Checked before Qt, which aborts without a display; a server that holds
  // the connection up is a hang the watchdog above reports.
  if (!displayAnswers()) {
    std::cerr << "tilewick: no X display: nothing answers at DISPLAY=" << quire::text::escapedForLog(std::getenv("DISPLAY"))
              << "; Tilewick runs in an X11 session\n";
    return usageExitStatus;
  }

  // From here on fonts, widgets and timers may be used; the objects below depend on it and, as
  // later locals, are destroyed before it.
  QApplication app(argc, argv);
  quitOnTerminationSignals();
  QApplication::setApplicationName("Tilewick");
  // The diagnostics snapshot reads the version back from here for its "Versions" row.
  QApplication::setApplicationVersion(QString::fromStdString(Diagnostics::appVersionString()));
  // Without this, closing the last open window would end a program that is meant to stay in the
  // tray.
  QApplication::setQuitOnLastWindowClosed(false);

  // The flags are used only for handing over to a running copy. When this process is the one that
  // stays, the delegate gets the whole argument list instead, and the URLs through handleURLs.
  const std::vector<std::string>& urls = commandLine.urls;
  const std::vector<std::string>& flags = commandLine.flags;

  const UserFolders folders = currentUserFolders();
  QtFileSystem files;
  // Opened before the migration, which asks it for the synced folder and writes the carried-over
  // choice into it.
  QtUserDefaults defaults(userDefaultsPath(folders), &log());
  if (defaults.problem()) log().error(*defaults.problem());
  {
    // The old suites live only in this block. LegacyStorage holds bare pointers to them, so they
    // are declared before it and outlast the migration call.
    QtUserDefaults oldSuite(folders.config + "/local.tilewick.conf");
    QtUserDefaults olderSuite(folders.config + "/local.quire.spike.conf");
    LegacyStorage legacy;
    legacy.folders.push_back({folders.config + "/Quire", folders.config + "/" + ConfigStore::folderName});
    if (auto synced = ConfigStore::syncedFolder(files, defaults, folders)) {
      // The old folder is looked for beside the new one: for a synced path "/data/sync/New" the
      // root is "/data/sync" and the source "/data/sync/Quire".
      const std::string root = synced->substr(0, synced->find_last_of('/'));
      legacy.folders.push_back({root + "/Quire", *synced});
    }
    legacy.oldSuites = {&oldSuite, &olderSuite};
    migrateLegacyStorage(files, defaults, log(), legacy, ConfigStore::inSyncedFolderKey);
  }

  // Declared ahead of the bus because the handlers capture it by reference. They test it each
  // time, as it is null until the ports exist and null again after the event loop.
  std::unique_ptr<AppDelegate> delegate;
  ApplicationBus bus(ApplicationBus::Handlers{
      [&delegate](const std::vector<std::string>& opened, const std::vector<std::string>& handed,
                  const ApplicationBus::Answer& answer) {
        if (delegate) delegate->handOver(opened, handed, answer);
      },
      [&delegate] {
        if (delegate) delegate->presentSettings();
      },
      [&delegate](const std::string& name, const ApplicationBus::Answer& answer) {
        if (delegate) delegate->runDesktopAction(name, answer);
      }});
  // Decided before the input taps, hotkeys and other ports are made, so a second copy leaves
  // without creating them. Any other result of the claim lets this process go on as the running
  // copy.
  if (bus.claim() == ApplicationBus::Claim::taken) {
    // Another copy runs: it takes the URLs and flags; this one never becomes a second copy.
    const ApplicationBus::HandOff handed = ApplicationBus::handOff(urls, flags);
    // Only a taken request reaches the window manager check below; the other two outcomes print
    // the error and exit with 1, so a script can tell.
    switch (handed.outcome) {
      case ApplicationBus::HandOff::Outcome::taken: break;
      case ApplicationBus::HandOff::Outcome::notDone: std::cerr << "tilewick: " << handed.error << "\n"; return 1;
      case ApplicationBus::HandOff::Outcome::undelivered:
        std::cerr << "tilewick: the running copy didn't take the request: " << handed.error << "\n";
        return 1;
    }
    // Taken, but nothing moves until a window manager runs: say so rather
    // than let the caller believe it was done.
    if (X11SessionTrust trust; !urls.empty() && !trust.isTrusted()) {
      std::cerr << "tilewick: the running copy holds the request until it can be done: " << trust.reason() << "\n";
      return 1;
    }
    return 0;
  }

  const FontDatabaseReader fonts;

  // The ports are locals of main and several take an earlier one: notifications needs the
  // applications, displays the scheduler, and input the clock. Keep that order when adding one.
  QtScheduler scheduler;
  // These three go to the window service as separate executors, beside the main one. Each has to
  // be shut down by hand at the end of main.
  SerialQueue queue(WindowService::queueLabel), scan(WindowService::scanQueueLabel),
      list(WindowService::listQueueLabel);
  SystemClock clock;
  X11WindowAccessFactory windowAccess;
  X11WindowCreationSource creation(main);
  X11Applications applications;
  X11AppNotifications notifications(applications);
  DesktopAppLauncher launcher;
  X11Displays displays(scheduler);
  QtOverlayWindows overlayWindows;
  QtDrawPanels drawPanels;
  QtStackPanels stackPanels;
  X11HotkeyBackend hotkeys;
  X11InputTaps input(clock);
  X11PointerState pointer;
  LogindSleepEvents sleep;
  XdgStateFile stateFile;
  // Done before the delegate is made. A count of zero is not logged.
  if (const int removed = stateFile.removeLeftoverTemporaries())
    log().notice("Removed " + std::to_string(removed) + " temporary file(s) of interrupted state saves");
  LinuxMeetingSignals meetingSignals(main);
  auto loginItem = XdgAutostartLoginItem::forThisProgram(TILEWICK_INSTALLED_PROGRAM);
  X11SessionTrust trust;
  QtBeeper beeper;
  QtAlerts alerts;
  QtShellFrontEnd frontEnd(applications, defaults, alerts, beeper, scheduler);
  // Given as a function, so the colour can be looked up again later rather than being fixed at
  // start.
  frontEnd.trayGlyphColor = [] { return tilewick::trayGlyphColor(); };

  LinuxDiagnosticsFiles diagnosticsFiles(folders);
  LinuxSystemFacts facts;
  // Trust is passed as a question, not as an answer, because it can change while the program runs,
  // for instance when a window manager starts late.
  Diagnostics diagnostics(diagnosticsFiles, facts, clock, log(), processLogRing(), [&trust] { return trust.isTrusted(); });
  XdgReportSharing sharing;
  // Reports get a queue of their own, apart from the window service's three.
  SerialQueue reportQueue("io.tilewick.report");
  DiagnosticsController problemReports(DiagnosticsController::Ports{diagnostics, defaults, alerts, sharing,
                                                                    payloads, scheduler, main, reportQueue, clock,
                                                                    log()},
                                       Diagnostics::supportAddress());

  // Everything the delegate uses from outside comes in through this one structure. Making it does
  // not start it: start() is called from the event loop.
  delegate = std::make_unique<AppDelegate>(ShellPorts{
      WindowService::Executors{main, queue, scan, list}, windowAccess, creation, applications, notifications,
      launcher, displays, overlayWindows, drawPanels, stackPanels, hotkeys, &input, pointer, sleep, stateFile, meetingSignals, files,
      defaults, folders, *loginItem, trust, frontEnd, alerts, beeper, log(), clock, scheduler,
      [](int64_t zone) {
        // Splits Qt's colour into plain components from 0 to 1, so the receiver needs no Qt type.
        const QColor c = zoneColor(zone);
        return Rgba{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
      },
      [&frontEnd](const std::string& appId, double size) -> ImageRef {
        // An application without an icon gives a null image, which the receiver has to accept.
        auto image = frontEnd.icons().appIcon(appId, size);
        return image ? toRasterImage(image->render()) : nullptr;
      },
      arguments, &problemReports});
  // The files are loaded: what a large one took while it was parsed goes back.
  returnFreedMemory();
  // Checks the delegate because the front end outlives it: the reset after the loop comes before
  // the front end's own destruction.
  frontEnd.buildMenu = [&delegate](QMenu& menu) {
    if (delegate) delegate->statusMenu().rebuild(menu);
  };
  // Needs the finished delegate for its list of actions, and stays in scope for as long as the
  // event loop runs.
  DBusActions actions(delegate->shortcutActions());
  actions.registerOnSessionBus();
  // These reach the delegate before start() has run, since start is only queued on the next line.
  // The delegate must therefore accept URLs that early.
  if (!urls.empty()) delegate->handleURLs(urls);
  // A zero timer fires once the event loop is running, so whatever start() does finds a live loop.
  QTimer::singleShot(0, [&delegate] { delegate->start(); });
  // GNOME shows no tray without an extension: the menu has nowhere to go.
  QTimer::singleShot(0, [] {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      log().notice("No system tray is running, so the Tilewick menu cannot show; the hotkeys, the command palette, "
                   "tilewick:// URLs and D-Bus still work");
    }
  });
  const int status = QApplication::exec();
  // The order matters: the delegate goes while its ports and queues still exist, then the queues
  // are shut down before the locals their work may use are destroyed. Leaving the reset out would
  // keep the delegate alive past the shutdowns.
  delegate.reset();
  queue.shutdown();
  scan.shutdown();
  list.shutdown();
  reportQueue.shutdown();
  return status;
}
