/*
 * Pins down how text from outside becomes an AppCommand and how commands and raw text are written
 * to the log. Most tests are tables of an input and the wanted result, where std::nullopt means
 * the input must be refused. The URL test covers the whole path from text to command, and later
 * tests call the smaller parsers for numbers, display targets and query values directly. Zones
 * count from one in the text and from zero in the command.
 */
#include "core/app_command.hpp"

#include <gtest/gtest.h>

#include <limits>

using quire::AppCommand;
using C = AppCommand::Case;
using DT = AppCommand::DisplayTarget;
using M = AppCommand::Meeting;

// A bad part is handled in one of two ways. A wrong zone, verb or escape refuses the whole URL,
// but an unknown display value such as "left" falls back to the pointer's display and an unknown
// "all" value counts as false. Extra path parts are ignored.
TEST(AppCommand, UrlGrammar) {
  struct Case {
    std::string url;
    std::optional<AppCommand> want;
  };
  const std::vector<Case> cases = {
      {"tilewick://snap/2", AppCommand::snap(1)},
      {"quire://MOVE/Editor/3", AppCommand::moveApp("Editor", 2)},
      {"tilewick://layout/Thirds?display=main", AppCommand::layout("Thirds", DT::main())},
      {"tilewick://layout/Thirds?Display=2&display=main", AppCommand::layout("Thirds", DT::index(2))},
      {"tilewick://tidy?all=YES", AppCommand::tidy(true)},
      {"tilewick://meeting", AppCommand::meetingCommand(M::toggle)},
      {"tilewick://displays/Restore", AppCommand::simple(C::restoreDisplays)},
      {"tilewick://snap/0", std::nullopt},
      {"tilewick://snap/x", std::nullopt},
      {"tilewick://layout", std::nullopt},
      {"tilewick://meeting/pause", std::nullopt},
      {"tilewick://reload", std::nullopt},
      // case of scheme and verb; names keep theirs
      {"TILEWICK://SNAP/1", AppCommand::snap(0)},
      {"tilewick://move/Text%20Editor/1", AppCommand::moveApp("Text Editor", 0)},
      {"tilewick://snap/+3", AppCommand::snap(2)},
      {"tilewick://snap/03", AppCommand::snap(2)},
      {"tilewick://snap/-1", std::nullopt},
      {"tilewick://snap/", std::nullopt},
      {"tilewick://snap/1%20", std::nullopt},
      {"tilewick://snap/9223372036854775808", std::nullopt},  // does not fit 64 bits
      {"tilewick://snap/9223372036854775807", AppCommand::snap(9223372036854775806)},
      {"tilewick://move/Editor", std::nullopt},
      {"tilewick://move/Editor/2/extra", AppCommand::moveApp("Editor", 1)},
      {"tilewick://move/A%2FB/2", AppCommand::moveApp("A/B", 1)},  // an escaped slash stays in the name
      {"tilewick://layout/Grid?display=-1", AppCommand::layout("Grid", DT::index(-1))},
      {"tilewick://layout/Grid?display=0", AppCommand::layout("Grid", DT::index(0))},
      {"tilewick://layout/Grid?display=left", AppCommand::layout("Grid", DT::pointer())},
      {"tilewick://layout/Grid?display", AppCommand::layout("Grid", DT::pointer())},
      {"tilewick://layout/Grid?display=MAIN", AppCommand::layout("Grid", DT::main())},
      {"tilewick://layout/Grid?display=pointer", AppCommand::layout("Grid", DT::pointer())},
      {"tilewick://layout/Big+Grid", AppCommand::layout("Big+Grid", DT::pointer())},  // "+" stays
      {"tilewick://tidy?all=0", AppCommand::tidy(false)},
      {"tilewick://tidy", AppCommand::tidy(false)},
      {"tilewick://tidy/ignored?ALL=true", AppCommand::tidy(true)},
      {"tilewick://tidy?all=yes+", AppCommand::tidy(false)},
      {"tilewick://meeting/START", AppCommand::meetingCommand(M::start)},
      {"tilewick://meeting/end", AppCommand::meetingCommand(M::end)},
      {"tilewick://meeting/", AppCommand::meetingCommand(M::toggle)},
      {"tilewick://workspace/Deep%20Work", AppCommand::workspace("Deep Work")},
      {"tilewick://workspace", std::nullopt},
      {"tilewick://displays", std::nullopt},
      {"tilewick://displays/forget", std::nullopt},
      {"tilewick://undo", AppCommand::simple(C::undo)},
      {"tilewick://redo", AppCommand::simple(C::redo)},
      {"tilewick://draw", AppCommand::simple(C::draw)},
      {"tilewick://cycle", AppCommand::simple(C::cycleStack)},
      {"tilewick://show", AppCommand::simple(C::showZones)},
      {"tilewick://palette", AppCommand::simple(C::palette)},
      {"quire://Settings", AppCommand::simple(C::settings)},
      {"tilewick://%73nap/1", AppCommand::snap(0)},  // the verb is percent-decoded
      {"tilewick:snap/1", std::nullopt},               // no host
      {"http://snap/1", std::nullopt},
      {"snap/1", std::nullopt},
      {"", std::nullopt},
      // outside input that must be refused
      {"tilewick://move/Ed%zzitor/1", std::nullopt},
      {"tilewick://move/Ed%2/1", std::nullopt},
      {"tilewick://move/Ed%00itor/1", std::nullopt},
      {"tilewick://move/Ed%FFitor/1", std::nullopt},
      {"tilewick://layout/Grid?display=%C3", std::nullopt},
      {"tilewick://snap/1\n", std::nullopt},
      {"tilewick://snap/" + std::string(4090, '0') + "1", std::nullopt},  // longer than 4096 bytes
      {"tilewick://snap/" + std::string(4096 - 17, '0') + "1", AppCommand::snap(0)},
  };
  // The URL is cut to 80 bytes in the failure message, since the longest rows run to thousands of
  // zeros.
  for (const Case& c : cases) {
    EXPECT_EQ(AppCommand::fromUrl(c.url), c.want) << c.url.substr(0, 80);
  }
}

// The last word must be a zone from 1 to 9, and the words before it name the application. The word
// "zone" in front of the number names no application, so "Zone 2" gives the same result as "2".
TEST(AppCommand, ZonePhrase) {
  using ZP = AppCommand::ZonePhrase;
  struct Case {
    const char* text;
    std::optional<ZP> want;
  };
  // Runs of spaces shrink to one, so "Text   Editor 9" yields the name "Text Editor" with its case
  // kept. The limit is on the value and not on the digits: "05" is zone index 4, but "10" is
  // refused, though a URL may carry far larger zones.
  const Case cases[] = {
      {"slack 3", ZP{"slack", 2}},
      {"Zone 2", ZP{std::nullopt, 1}},
      {"2", ZP{std::nullopt, 1}},
      {"text editor 4", ZP{"text editor", 3}},
      {"  slack  +3 ", ZP{"slack", 2}},
      {"Text   Editor 9", ZP{"Text Editor", 8}},
      {"slack 0", std::nullopt},
      {"slack 10", std::nullopt},
      {"slack 05", ZP{"slack", 4}},
      {"slack", std::nullopt},
      {"zone", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"slack\t3", std::nullopt},  // only the space character separates words
  };
  // The quotes in the message make leading and trailing spaces visible.
  for (const Case& c : cases) EXPECT_EQ(AppCommand::parseZonePhrase(c.text), c.want) << "'" << c.text << "'";
}

TEST(AppCommand, NumbersAndQueryValues) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> display;
  };
  // The negative range reaches one further than the positive one, so the lowest 64-bit value must
  // parse although its magnitude does not fit as a positive number. Digits outside ASCII are
  // refused.
  const Case cases[] = {
      {"0", 0}, {"-0", 0}, {"+7", 7}, {"007", 7}, {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", std::nullopt}, {"+-1", std::nullopt}, {"1e3", std::nullopt}, {" 1", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"\xD9\xA3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AppCommand::parseDisplayNumber(c.text), c.display) << c.text;

  using Target = AppCommand::DisplayTarget;
  // An unknown target gives nothing here; the fallback to the pointer that the URL table expects
  // for "display=left" therefore belongs to the URL reader, not to this parser.
  const std::pair<const char*, std::optional<Target>> targets[] = {
      {"MAIN", Target::main()},           {"underPointer", Target::pointer()}, {"pointer", Target::pointer()},
      {"2", Target::index(2)},            {"-1", Target::index(-1)},           {"", std::nullopt},
      {"under pointer", std::nullopt}, {"main2", std::nullopt},
  };
  for (const auto& [text, target] : targets) EXPECT_EQ(AppCommand::parseDisplayTarget(text), target) << text;

  // The argument is optional, so a zone that was not given can be passed on without a check and is
  // refused like a bad one.
  EXPECT_EQ(AppCommand::parseZoneNumber(std::nullopt), std::nullopt);
  EXPECT_EQ(AppCommand::parseZoneNumber(std::string("1")), 0);
  EXPECT_EQ(AppCommand::parseZoneNumber(std::string("0")), std::nullopt);

  // Names match without regard to case, so both of the first two items answer to "display".
  std::vector<AppCommand::QueryItem> items = {{"Display", std::nullopt}, {"display", "2"}, {"all", "1"}};
  EXPECT_EQ(AppCommand::queryValue("display", items), std::nullopt);  // the first wins, even without a value
  EXPECT_EQ(AppCommand::queryValue("all", items), "1");
  EXPECT_EQ(AppCommand::queryValue("none", items), std::nullopt);
}

// Raw values match by exact case, while the URL "meeting/START" is accepted, so any folding of
// case has to happen before this lookup.
TEST(AppCommand, MeetingRawValuesAreExact) {
  EXPECT_EQ(AppCommand::meetingFromRawValue("start"), M::start);
  EXPECT_EQ(AppCommand::meetingFromRawValue("toggle"), M::toggle);
  EXPECT_EQ(AppCommand::meetingFromRawValue("Start"), std::nullopt);
  EXPECT_EQ(AppCommand::rawValue(M::end), "end");
}

// A line break in outside text must come out as a visible escape, or one URL could write what
// looks like a second log entry. Bytes that are not valid UTF-8 become U+FFFD, which is EF BF BD
// in UTF-8.
TEST(AppCommand, LogFormCannotForgeLines) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {quire::forLog("tilewick://snap/1\nURL command forged"), "tilewick://snap/1\\nURL command forged"},
      {quire::forLog("tilewick://x\xFF"), "tilewick://x\xEF\xBF\xBD"},
      {quire::forLog(AppCommand::snap(1)), "snap(zone: 1)"},
      {quire::forLog(AppCommand::moveApp("Ed\r\nitor", 0)), "moveApp(name: \"Ed\\r\\nitor\", zone: 0)"},
      {quire::forLog(AppCommand::layout("Grid", DT::index(-1))), "layout(name: \"Grid\", display: index(-1))"},
      {quire::forLog(AppCommand::tidy(true)), "tidy(allDisplays: true)"},
      {quire::forLog(AppCommand::meetingCommand(M::start)), "meeting(start)"},
      {quire::forLog(AppCommand::simple(C::restoreDisplays)), "restoreDisplays"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want);
}
