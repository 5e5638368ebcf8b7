// The real program's D-Bus entry points under calls far beyond what a user
// sends: each is refused whole with a short error, nothing of it is performed,
// the main loop answers at once afterwards and the memory comes back.
// Qt's headers go before Xlib's macros.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

// Resident memory of the process, in kB, from /proc.
long residentKilobytes(pid_t pid) {
  // A process that has gone leaves no file to open, so the loop ends at once and -1 comes back.
  // Otherwise strtol skips the blanks after "VmRSS:" and stops at the unit: "VmRSS:   20480 kB"
  // gives 20480.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Calls the program over a connection of the test's own. SetUp only extends extraEnvironment,
// which is read when a process is spawned, so it has to run before startBus and startProgram.
class ProgramBusBoundsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Freed memory goes back to the system at once rather than waiting in the
    // sanitizer's quarantine, as it does in a build without it.
    const char* given = std::getenv("ASAN_OPTIONS");
    // Options given from outside are kept. These two come last so that they override the same
    // settings given earlier in the string.
    extraEnvironment.push_back({"ASAN_OPTIONS", std::string(given ? given : "") +
                                                    ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  }
  void TearDown() override {
    // Qt keeps a named connection in a process-wide table until it is dropped by name; this is
    // done while the bus still runs, as the base TearDown ends it.
    QDBusConnection::disconnectFromBus(connectionName);
    ProgramTest::TearDown();
  }
  QDBusConnection connect() {
    // busAddress is empty until startBus has run, so that comes first.
    return QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
  }

  QDBusMessage call(QDBusConnection& connection, const char* path, const char* interface, const char* method,
                    const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(busName, path, interface, method);
    message.setArguments(arguments);
    // A timeout or a lost connection also comes back as an ErrorMessage, made locally, so callers
    // that expect a refusal must look at the error's name too.
    return connection.call(message, QDBus::Block, 60000);
  }
  // How long the program's main loop takes to answer a small call, in ms.
  double answerMillis(QDBusConnection& connection) {
    const auto start = std::chrono::steady_clock::now();
    const auto reply = call(connection, "/io/tilewick/Actions", "io.tilewick.Actions", "ListLayouts", {});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  static constexpr const char* busName = "io.tilewick.Tilewick";
  const QString connectionName = "bounds";
};

TEST_F(ProgramBusBoundsTest, CallsBeyondTheBoundsAreRefusedShortAndLeaveLoopAndMemoryAsTheyWere) {
  startBus();
  startProgram();
  QDBusConnection connection = connect();
  ASSERT_TRUE(connection.isConnected());
  const std::string configBefore = configText();
  // The first call's time is dropped: whatever the program sets up to answer it is then already
  // part of the memory measured next.
  answerMillis(connection);
  const long before = residentKilobytes(program->pid());

  // 10 << 20 is 10,485,760 characters: about 10 MB as UTF-8 in the message, but 20 MB as a UTF-16
  // QString. Five of them stay under D-Bus's limit of 128 MiB a message.
  const QString tenMegabytes = "tilewick://layout/" + QString(10 << 20, 'x');
  QStringList many;
  for (int i = 0; i < 100000; ++i) many << "tilewick://undo";
  struct Case {
    const char* name;
    const char* path;
    const char* interface;
    const char* method;
    QVariantList arguments;
    std::string error;
  };
  // Each error is the start of the expected text, not the whole. The 101 flags stand just one
  // above their limit; the other cases go far past theirs.
  const Case cases[] = {
      {"100,000 URLs", "/io/tilewick/Tilewick", "org.freedesktop.Application", "Open", {many, QVariantMap()},
       "At most 100 URLs are taken in one call; this one has 100000."},
      {"five 10 MB URLs", "/io/tilewick/Tilewick", "org.freedesktop.Application", "Open",
       {QStringList(5, tenMegabytes), QVariantMap()},
       "One of the URLs is longer than 4096 bytes: tilewick://layout/xx"},
      {"101 flags", "/io/tilewick/Tilewick", "org.freedesktop.Application", "Open",
       {QStringList(), QVariantMap{{"tilewick-arguments", QStringList(101, "--open-settings")}}},
       "At most 100 flags are taken in one call"},
      {"a 10 MB desktop action name", "/io/tilewick/Tilewick", "org.freedesktop.Application", "ActivateAction",
       {QString(10 << 20, 'a'), QVariantList(), QVariantMap()}, "An action name is at most 256 characters long."},
      {"a 10 MB layout name", "/io/tilewick/Actions", "io.tilewick.Actions", "ApplyLayout",
       {QString(10 << 20, 'y'), QString("main")}, "layout: longer than 1024 characters"},
      {"a 10 MB app name", "/io/tilewick/Actions", "io.tilewick.Actions", "MoveAppToZone",
       {QString(10 << 20, 'z'), 1}, "app: longer than 1024 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = call(connection, c.path, c.interface, c.method, c.arguments);
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs");
    const std::string text = reply.errorMessage().toStdString();
    EXPECT_TRUE(text.starts_with(c.error)) << text.substr(0, 300);
    // The refusal may quote only a little of an oversized argument, never send it back whole.
    EXPECT_LT(text.size(), 200u);
    const double millis = answerMillis(connection);
    RecordProperty(std::string("answer_ms_after_") + c.name, std::to_string(millis));
    std::cout << "answer after " << c.name << ": " << millis << " ms\n";
  }
  // A second start with too many URLs is told so and fails.
  auto handing = run(std::vector<std::string>(101, "tilewick://undo"), "second.log");
  ASSERT_TRUE(handing);
  second = std::make_unique<ChildProcess>(std::move(*handing));
  // An empty result, when the process has not ended within 15 s, differs from 1 and fails here as
  // well.
  EXPECT_EQ(second->waitExit(15000ms), 1);
  EXPECT_NE(readLog().find("didn't take the request: At most 100 URLs"), std::string::npos) << readLog();

  // readLog joins the logs of both starts, so this one look covers every call above.
  EXPECT_EQ(readLog().find("URL command"), std::string::npos) << "nothing of a refused call is performed";
  EXPECT_EQ(configText(), configBefore);

  long after = 0;
  // Memory may fall only some time after the last reply, so it is polled. The margin is 10,240 kB:
  // with 90,000 kB before, up to 100,240 kB passes, while one 10 MB name kept as a QString would
  // not. The last reading stays in `after` for the messages below.
  const bool settled = session->waitUntil(
      [&] {
        after = residentKilobytes(program->pid());
        return after <= before + 10 * 1024;
      },
      15000ms);
  std::cout << "resident memory: " << before / 1024 << " MB before, " << after / 1024 << " MB after\n";
  EXPECT_TRUE(settled) << before << " kB before, " << after << " kB after";
  // A program that had ended would read as -1 kB and meet the memory bound, so that it still runs
  // is checked separately.
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace tilewick::x11test
