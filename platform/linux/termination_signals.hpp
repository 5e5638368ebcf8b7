#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) end the
// program through the event loop's normal quit, so that everything is saved and
// no crash is recorded. A second such signal ends the process at once, in case
// the event loop no longer turns.
namespace tilewick {

// Call once, after the Qt application object exists.
void quitOnTerminationSignals();

}  // namespace tilewick
