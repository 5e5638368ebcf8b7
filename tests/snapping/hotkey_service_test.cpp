/*
 * Drives HotkeyService against a recording backend and checks what it registers, which action a
 * press runs and in what order keys and handler are released. Binding i of a list gets id i + 1,
 * and that id ties together the service's map, the backend's call log and the numbers the actions
 * push into a vector. The backend answers a registration with a status, 0 for success and 10 for a
 * combination held elsewhere. The last test needs no service and checks the modifier arithmetic
 * alone.
 */
#include "app/snapping/hotkey_service.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/recording_hotkey_backend.hpp"
#include "snapping/recording_logger.hpp"

namespace tilewick {
namespace {

using Key = HotkeyService::Key;
using Prefix = HotkeyService::Prefix;

// The digit keys 1 to 9 of the binding tables.
constexpr int kDigits[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};

// A list like the shell's: 10 fixed keys, then zone, layout and workspace per digit.
std::vector<HotkeyService::Binding> shellLikeBindings(Prefix prefix, std::vector<int>& ran) {
  // With Prefix::controlOption these three masks are 6144, 6656 and 6400, since its third modifier
  // is Command.
  const int base = HotkeyService::grabModifiers({}, prefix);
  const int shifted = HotkeyService::grabModifiers({Key::shift}, prefix);
  const int full = HotkeyService::grabModifiers({prefix.thirdModifier()}, prefix);
  std::vector<std::pair<int, int>> keys = {{123, base}, {124, base}, {6, base},  {6, shifted}, {17, base},
                                           {17, shifted}, {48, base}, {2, base}, {40, base},   {46, base}};
  // Digit d takes three places in a row starting at index 10 + 3 * (d - 1): bare prefix, with
  // Shift, with the third modifier. The whole list is 10 + 9 * 3 = 37 long, and the ids and
  // indexes the tests expect rest on this order.
  for (int digit : kDigits) {
    keys.push_back({digit, base});
    keys.push_back({digit, shifted});
    keys.push_back({digit, full});
  }
  std::vector<HotkeyService::Binding> bindings;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The action keeps its index by value but refers to the caller's vector, which must therefore
    // outlive the service.
    bindings.push_back({keys[i].first, keys[i].second, [&ran, i] { ran.push_back(static_cast<int>(i)); }});
  }
  return bindings;
}

struct HotkeyServiceTest : ::testing::Test {
  RecordingHotkeyBackend backend;
  RecordingLogger logger;
  std::vector<int> ran;
};

TEST_F(HotkeyServiceTest, RegistersEveryBindingAndSkipsATakenOneLeavingAGap) {
  const Prefix prefix = Prefix::controlOption;
  // The third binding (Z with the prefix) is held by another program.
  backend.takeElsewhere(6, HotkeyService::grabModifiers({}, prefix));
  HotkeyService service(backend, logger, shellLikeBindings(prefix, ran));

  EXPECT_EQ(service.requested(), 37);
  // Of 37 bindings one is refused, which leaves 36. Ids aren't renumbered: id 3 is missing and the
  // binding after it still has id 4, so a logged number still points at its place in the list.
  EXPECT_EQ(service.bindings().size(), 36U);
  EXPECT_EQ(service.bindings().count(3), 0U);
  EXPECT_EQ(service.bindings().count(4), 1U);
  EXPECT_EQ(service.bindings().count(37), 1U);
  EXPECT_EQ(backend.registered().size(), 36U);
  EXPECT_EQ(logger.lines,
            (std::vector<LogLine>{
                {true, "Hotkey #3 failed to register (status 10); the desktop or another program holds it"}}));
  // An assertion rather than an expectation, because the next two lines index into the calls.
  ASSERT_GE(backend.calls().size(), 2U);
  EXPECT_EQ(backend.calls()[0], "install");
  EXPECT_EQ(backend.calls()[1], "register 1 123/6144 -> 0");

  // Ctrl+Alt+3 is the zone key of digit 3: binding index 10 + 2 * 3.
  EXPECT_TRUE(backend.press(20, 6144));
  // 6400 is the prefix's 6144 plus 256 for Command, the last of digit 3's three bindings: index 16
  // + 2 = 18.
  EXPECT_TRUE(backend.press(20, 6400));  // Ctrl+Alt+Super+3: workspace 3
  EXPECT_FALSE(backend.press(6, 6144));  // the taken key reaches us not at all
  EXPECT_EQ(ran, (std::vector<int>{16, 18}));
}

TEST_F(HotkeyServiceTest, APressRunsOnlyTheBindingsActionAndUnknownIdsAreIgnored) {
  HotkeyService service(backend, logger, shellLikeBindings(Prefix::commandOption, ran));
  // Ids start at 1, so id 2 runs the action at index 1, and id 0 is as unknown as 99.
  EXPECT_TRUE(backend.deliver(2));
  EXPECT_TRUE(backend.deliver(99));  // unknown: answered, nothing runs
  EXPECT_TRUE(backend.deliver(0));
  EXPECT_EQ(ran, (std::vector<int>{1}));
}

TEST_F(HotkeyServiceTest, AHandlerThatCannotBeInstalledRegistersNothing) {
  backend.refuseHandler = true;
  HotkeyService service(backend, logger, shellLikeBindings(Prefix::commandOption, ran));
  // The count of requested keys is the length of the list, even when no registration was tried.
  EXPECT_EQ(service.requested(), 37);
  EXPECT_TRUE(service.bindings().empty());
  EXPECT_EQ(backend.calls(), (std::vector<std::string>{"install refused"}));
  EXPECT_EQ(logger.lines,
            (std::vector<LogLine>{{true, "Hotkey handler couldn't be installed; no hotkeys registered"}}));
  // Without an installed handler a release has no keys and no handler to give back, so the call
  // log must not grow.
  service.unregisterAll();
  EXPECT_EQ(backend.calls(), (std::vector<std::string>{"install refused"}));  // nothing to remove
}

TEST_F(HotkeyServiceTest, UnregisterAllReleasesEveryKeyThenTheHandlerAndKeepsRequested) {
  std::vector<HotkeyService::Binding> bindings = {
      {18, 6144, [this] { ran.push_back(1); }},
      {19, 6144, [this] { ran.push_back(2); }},
      {20, 6144, [this] { ran.push_back(3); }},
  };
  // The middle key is refused, so the release has to step over id 2 rather than count from 1 to 3.
  backend.takeElsewhere(19, 6144);
  HotkeyService service(backend, logger, std::move(bindings));
  service.unregisterAll();

  EXPECT_EQ(backend.calls(), (std::vector<std::string>{"install", "register 1 18/6144 -> 0", "register 2 19/6144 -> 10",
                                                       "register 3 20/6144 -> 0", "unregister 1", "unregister 3",
                                                       "remove"}));
  EXPECT_TRUE(service.bindings().empty());
  EXPECT_EQ(service.requested(), 3);
  EXPECT_FALSE(backend.press(18, 6144));
  // With the handler removed, even a directly delivered id goes unanswered, unlike an unknown id
  // while the handler is installed.
  EXPECT_FALSE(backend.deliver(1));
  EXPECT_TRUE(ran.empty());
}

TEST_F(HotkeyServiceTest, ANewPrefixReleasesTheOldKeysBeforeTakingTheNewOnes) {
  std::unique_ptr<HotkeyService> service;
  std::vector<int> ranAfter;
  // The owner's re-registration, here run from a hot key's own action, which
  // replaces the very service that runs it.
  const auto reRegister = [&] {
    // This has to come first: the assignment below builds the new service before it destroys the
    // old one, so without it the new keys would be registered while the old ones are still held.
    service->unregisterAll();
    // The old service, which holds the action now running, is destroyed here, before that action
    // has returned to its caller.
    service = std::make_unique<HotkeyService>(backend, logger, shellLikeBindings(Prefix::controlOption, ranAfter));
  };
  std::vector<HotkeyService::Binding> bindings = {{2, 2304, reRegister}, {18, 2304, [this] { ran.push_back(1); }}};
  service = std::make_unique<HotkeyService>(backend, logger, std::move(bindings));
  // Marks the end of the first registration, so that the slice below holds just the calls made by
  // the press.
  const std::size_t before = backend.calls().size();

  EXPECT_TRUE(backend.press(2, 2304));

  const std::vector<std::string> calls(backend.calls().begin() + static_cast<std::ptrdiff_t>(before),
                                       backend.calls().end());
  // Two unregistrations, one removal and one install come before the 37 new registrations. The
  // exact total also shows that destroying the already released service adds no calls.
  ASSERT_EQ(calls.size(), 4U + 37U);
  EXPECT_EQ(calls[0], "unregister 1");
  EXPECT_EQ(calls[1], "unregister 2");
  EXPECT_EQ(calls[2], "remove");
  EXPECT_EQ(calls[3], "install");
  EXPECT_EQ(service->bindings().size(), 37U);
  EXPECT_TRUE(logger.lines.empty());
  // The old combinations are free; the new ones run the new actions.
  EXPECT_FALSE(backend.press(2, 2304));
  EXPECT_FALSE(backend.press(18, 2304));
  EXPECT_TRUE(backend.press(20, 6144));
  EXPECT_EQ(ranAfter, (std::vector<int>{16}));
  EXPECT_TRUE(ran.empty());
}

// Both results are sums of one bit per distinct key. From the rows, Command adds 256 to the grab
// mask, Shift 512, Option 2048 and Control 4096; in the event flags they add 0x100000, 0x20000,
// 0x80000 and 0x40000. A repeated key must count once: two Commands on top of 6144 give 6400, not
// 6656.
TEST(HotkeyModifiers, PrefixAndExtraKeysBecomeMasksAndFlags) {
  struct Case {
    Prefix prefix;
    std::vector<Key> extra;
    int grab;
    int event;
  };
  const Case cases[] = {
      {Prefix::commandOption, {}, 2304, 0x180000},
      {Prefix::commandOption, {Key::shift}, 2816, 0x1A0000},
      {Prefix::commandOption, {Key::control}, 6400, 0x1C0000},
      {Prefix::commandOption, {Key::command}, 2304, 0x180000},  // already in the prefix
      {Prefix::controlOption, {}, 6144, 0xC0000},
      {Prefix::controlOption, {Key::shift}, 6656, 0xE0000},
      {Prefix::controlOption, {Key::command, Key::command}, 6400, 0x1C0000},
      {Prefix::controlCommand, {}, 4352, 0x140000},
      {Prefix::controlCommand, {Key::shift}, 4864, 0x160000},
      {Prefix::controlCommand, {Key::option, Key::shift}, 6912, 0x1E0000},
  };
  for (const Case& c : cases) {
    // The trace names the row, since all of them share the same two expectations.
    SCOPED_TRACE(std::string(c.prefix.jsonText()) + " + " + std::to_string(c.extra.size()) + " extra");
    EXPECT_EQ(HotkeyService::grabModifiers(c.extra, c.prefix), c.grab);
    EXPECT_EQ(HotkeyService::eventModifierFlags(c.extra, c.prefix), c.event);
  }
}

}  // namespace
}  // namespace tilewick
