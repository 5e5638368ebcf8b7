/*
 * Covers stored window arrangements: DisplayMemory written to JSON and read back, the errors its
 * reader reports, the key of a display set, and the comparison of two arrangements. The round trip
 * uses values from sampleArrangement, while the failure table edits one member of stateJson at a
 * time. The signature and hasSameWindows tests rest on the same precision: rectangles count to the
 * thousandth, and titles play no part.
 */
#include "core/arrangement.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "core/json_edits.hpp"

using namespace quire;
using Kind = json::DecodingError::Kind;

namespace {

// The number comes first here but last in ArrangementEntry, and the app name is fixed because no
// case depends on it.
ArrangementEntry entryOf(std::optional<std::uint32_t> id, std::string appId, Rect rect, std::string title = "t",
                         std::string display = "A") {
  return ArrangementEntry{Workspace::Entry{std::move(appId), "App", std::move(title), std::move(display), rect}, id};
}

// One entry has a number and a title, the other has neither and sits on another display, so a
// round trip covers both forms. The date has a long fraction to expose any loss of precision.
Arrangement sampleArrangement() {
  return Arrangement{757382400.123456,
                     "A+B",
                     "Periodic",
                     {entryOf(42, "org.example.editor", Rect(0.25, 0, 0.5, 1)),
                      entryOf(std::nullopt, "org.example.term", Rect(0, 0.5, 0.5, 0.5), "", "B")}};
}

Result<DisplayMemory, json::DecodingError> readMemory(std::string_view text) {
  return json::decode(text, DisplayMemory::decode);
}

// The smallest state with one complete entry. The unknown "extra" must be ignored, and the failure
// table's pointers and paths refer to this structure, so change them together.
constexpr const char* stateJson = R"({"arrangements": {"A": {"date": 1.5, "displaySet": "A", "label": "Launch",
  "extra": "ignored", "entries": [{"entry": {"bundleID": "b", "appName": "n", "title": "t", "displayKey": "A",
  "rect": [[0, 0], [1, 1]]}, "windowID": 7}]}}})";

}  // namespace

TEST(DisplayMemory, StateJsonRoundTripsExactly) {
  DisplayMemory memory;
  memory.arrangements["A+B"] = sampleArrangement();
  Arrangement second = sampleArrangement();
  // The display set is stored both as the map key and inside the arrangement, so the copy needs
  // its own before it is filed under "C".
  second.displaySet = "C";
  second.date = -12.75;
  // An arrangement without entries must survive the round trip too, next to a negative date.
  second.entries.clear();
  memory.arrangements["C"] = second;

  const std::string text = json::encode(memory.encode(), json::Style::compact).value();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Member order is part of the expected output: date, then displaySet, then entries.
  EXPECT_LT(text.find("\"date\""), text.find("\"displaySet\""));
  EXPECT_LT(text.find("\"displaySet\""), text.find("\"entries\""));
  auto back = readMemory(text);
  ASSERT_TRUE(back.ok()) << text;
  EXPECT_EQ(back.value(), memory);
  // Exact equality is intended: the text must carry enough digits to restore the same double.
  EXPECT_EQ(back->arrangements.at("A+B").date, 757382400.123456);
  // Encoding what was read must give the same text again, so nothing in the output may depend on
  // how the value was built.
  EXPECT_EQ(json::encode(back->encode(), json::Style::compact).value(), text);

  // The entry without a number is written without the key.
  const json::Json entries = memory.encode()["arrangements"]["A+B"]["entries"];
  EXPECT_EQ(entries[0]["windowID"], 42);
  EXPECT_FALSE(entries[1].contains("windowID"));

  // An empty map is valid, unlike a missing "arrangements" key, which the next test expects to
  // fail.
  auto empty = readMemory(R"({"arrangements": {}})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->arrangements.empty());

  auto read = readMemory(stateJson);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->arrangements.at("A").entries.at(0).windowID, 7u);
  EXPECT_EQ(read->arrangements.at("A").label, "Launch");

  // JSON has no form for NaN, so encoding must give no text at all instead of one with a
  // substitute value.
  memory.arrangements["C"].date = std::nan("");
  EXPECT_FALSE(json::encode(memory.encode(), json::Style::compact).has_value());
}

TEST(DisplayMemory, DecodingFailuresCarryTheReaderError) {
  struct Case {
    const char* name;
    std::string pointer;
    std::optional<json::Json> value;  // none: remove the member
    Kind kind;
    std::vector<std::string> path;
  };
  const std::vector<std::string> entry0{"arrangements", "A", "entries", "0"};
  // For a missing key the path stops at the object that lacks it, so "no label" gives
  // arrangements, A. For a bad value it ends at the member itself, with list positions as text.
  // Numbers that do not fit an unsigned 32-bit value, such as -1, 1.5 or 4294967296, count as
  // corrupted data, while a value of another JSON type is a type mismatch.
  const Case cases[] = {
      {"no arrangements", "/arrangements", std::nullopt, Kind::keyNotFound, {}},
      {"no label", "/arrangements/A/label", std::nullopt, Kind::keyNotFound, {"arrangements", "A"}},
      {"no date", "/arrangements/A/date", std::nullopt, Kind::keyNotFound, {"arrangements", "A"}},
      {"date as text", "/arrangements/A/date", json::Json("today"), Kind::typeMismatch,
       {"arrangements", "A", "date"}},
      {"no entry", "/arrangements/A/entries/0/entry", std::nullopt, Kind::keyNotFound, entry0},
      {"negative number", "/arrangements/A/entries/0/windowID", json::Json(-1), Kind::dataCorrupted,
       {"arrangements", "A", "entries", "0", "windowID"}},
      {"number above 32 bits", "/arrangements/A/entries/0/windowID", json::Json(4294967296ull),
       Kind::dataCorrupted, {"arrangements", "A", "entries", "0", "windowID"}},
      {"fractional number", "/arrangements/A/entries/0/windowID", json::Json(1.5), Kind::dataCorrupted,
       {"arrangements", "A", "entries", "0", "windowID"}},
      {"entries not a list", "/arrangements/A/entries", json::Json::object(), Kind::typeMismatch,
       {"arrangements", "A", "entries"}},
  };
  for (const auto& c : cases) {
    // Each row edits the original text, so changes do not add up from row to row.
    const std::string doc = fixtures::editedJson(stateJson, c.pointer, c.value);
    auto r = readMemory(doc);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.error().codingPath, c.path) << c.name;
  }

  // Several keys missing: the first in reading order is reported.
  auto r = readMemory(R"({"arrangements": {"A": {"entries": []}}})");
  ASSERT_FALSE(r.ok());
  // The label and the display set are missing as well, so this pins that date is read before them.
  EXPECT_EQ(r.error().key, "date");

  // The largest number fits; null and absent numbers read as none.
  for (const auto& [value, expected] : std::vector<std::pair<json::Json, std::optional<std::uint32_t>>>{
           {json::Json(4294967295u), 4294967295u}, {json::Json(nullptr), std::nullopt}}) {
    json::Json j = json::Json::parse(stateJson);
    j["arrangements"]["A"]["entries"][0]["windowID"] = value;
    auto ok = readMemory(j.dump());
    ASSERT_TRUE(ok.ok()) << value;
    EXPECT_EQ(ok->arrangements.at("A").entries.at(0).windowID, expected);
  }
}

TEST(DisplaySet, KeySortsAndJoins) {
  // Keys sort as text, not by number: "display-10" precedes "display-9" because '1' is below '9',
  // and "6F1B" comes first because digits precede letters. Equal keys are kept, so two displays
  // with the same key differ from one.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"B", "A"}, "A+B"},
      {{"A", "B"}, "A+B"},
      {{}, ""},
      {{"display-2"}, "display-2"},
      {{"display-1", "display-1"}, "display-1+display-1"},
      {{"display-10", "display-9", "6F1B"}, "6F1B+display-10+display-9"},
  };
  for (const auto& [keys, expected] : cases) EXPECT_EQ(DisplaySet::key(keys), expected);
}

TEST(Arrangement, SignatureCutsThousandthsTowardZero) {
  // The text is number, app, display, then x, y, width and height in thousandths, with 0 for a
  // missing number. Cutting drops the fraction: 0.4996 becomes 499.6 and then 499, -0.0015 becomes
  // -1, and -0.0004 becomes 0 without a minus sign. The 1e10 row needs more than 32 bits.
  const std::pair<ArrangementEntry, std::string> cases[] = {
      {entryOf(42, "b", Rect(0.25, 0, 0.5, 1)), "42|b|A|250,0,500,1000"},
      {entryOf(std::nullopt, "b", Rect(0.4996, 0, 1, 1)), "0|b|A|499,0,1000,1000"},
      {entryOf(1, "b", Rect(-0.0015, -0.0004, 0.5, 0.5)), "1|b|A|-1,0,500,500"},
      {entryOf(4294967295u, "b", Rect(0, 0, 0, 0), "x", "D"), "4294967295|b|D|0,0,0,0"},
      {entryOf(1, "b", Rect(0, 0, 1, 1), "one"), "1|b|A|0,0,1000,1000"},
      {entryOf(1, "b", Rect(0, 0, 1, 1), "two"), "1|b|A|0,0,1000,1000"},  // the title takes no part
      {entryOf(1, "b", Rect(0, 0, 1e10, 1)), "1|b|A|0,0,10000000000000,1000"},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(entry.signature(), expected);

  // Values a capture never makes still give distinct texts and never crash.
  const std::string odd = entryOf(1, "b", Rect(std::nan(""), 0, 1e300, 1)).signature();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // digits after the leading 1 stay open.
  EXPECT_EQ(odd.rfind("1|b|A|nan,0,1", 0), 0u) << odd;
  // Large values must be written in plain digits, without an exponent.
  EXPECT_EQ(odd.find('e'), std::string::npos) << odd;
  // Infinity and a huge finite width must not be clamped to the same text.
  EXPECT_NE(entryOf(1, "b", Rect(0, 0, INFINITY, 1)).signature(), entryOf(1, "b", Rect(0, 0, 1e300, 1)).signature());
}

TEST(Arrangement, HasSameWindows) {
  const Arrangement base = sampleArrangement();
  Arrangement reordered = base;
  std::swap(reordered.entries[0], reordered.entries[1]);
  reordered.label = "Launch";
  reordered.date += 100;
  // After the swap, index 0 holds the entry without a number. Order, label, date and title all
  // differ from the base here, and none of them may matter.
  reordered.entries[0].entry.title = "renamed";

  Arrangement otherNumber = base;
  otherNumber.entries[0].windowID = 43;
  Arrangement movedAThousandth = base;
  // The base has x at 0.25, which is 250 thousandths. 0.251 gives 251 and differs, while 0.2509
  // below is cut to 250 and counts as the same.
  movedAThousandth.entries[0].entry.rect.origin.x = 0.251;
  Arrangement movedLess = base;
  movedLess.entries[0].entry.rect.origin.x = 0.2509;
  Arrangement otherSet = base;
  // The entries stay equal, so only the arrangement's own display set can make this case differ.
  otherSet.displaySet = "A";
  Arrangement fewer = base;
  fewer.entries.pop_back();
  Arrangement noEntries = base, noEntriesLater = base;
  noEntries.entries.clear();
  noEntriesLater.entries.clear();
  noEntriesLater.label = "x";

  const std::tuple<const char*, Arrangement, Arrangement, bool> cases[] = {
      {"same windows in another order", base, reordered, true},
      {"a number differs", base, otherNumber, false},
      {"a thousandth differs", base, movedAThousandth, false},
      {"less than a thousandth", base, movedLess, true},
      {"other display set", base, otherSet, false},
      {"fewer entries", base, fewer, false},
      {"both empty", noEntries, noEntriesLater, true},
  };
  // Both directions are checked, because a test that only looked for one side's windows in the
  // other would accept "fewer entries" one way round.
  for (const auto& [name, a, b, same] : cases) {
    EXPECT_EQ(a.hasSameWindows(b), same) << name;
    EXPECT_EQ(b.hasSameWindows(a), same) << name;
  }
}
