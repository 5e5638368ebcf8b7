/*
 * Checks how settings are read from JSON, written back and shown as text. Reading fills absent or
 * null keys with defaults, limits the span distance to 0 to 200 and reports wrong values with the
 * key they belong to. Writing goes in two steps: Settings::encode builds a JSON value, and
 * json::encode turns it into text or gives nothing when that can't be done. The enum-like types
 * are checked on their own for their texts, order and key combinations.
 */
#include "core/settings.hpp"

#include <cmath>
#include <gtest/gtest.h>

using namespace quire;
using Kind = json::DecodingError::Kind;
using Key = Settings::HotkeyPrefix::Key;

namespace {

Result<Settings, json::DecodingError> read(std::string_view text) { return json::decode(text, Settings::decode); }

// Uses EXPECT because ASSERT returns without a value and can't be used in a function that returns
// one. After a failed decode it hands back default settings, so the caller's comparison still
// runs.
Settings roundTrip(const Settings& s) {
  auto text = json::encode(s.encode(), json::Style::compact);
  EXPECT_TRUE(text.has_value());
  auto back = read(text.value_or(""));
  EXPECT_TRUE(back.ok()) << *text;
  return back.ok() ? back.value() : Settings{};
}

}  // namespace

TEST(SettingsDecode, EmptyOrNullKeysGiveDefaults) {
  const Settings defaults;
  EXPECT_EQ(defaults.dragModifier, Settings::DragModifier::shift);
  EXPECT_EQ(defaults.spanDistance, 24);
  EXPECT_FALSE(defaults.meetingWorkspace.has_value());
  EXPECT_EQ(defaults.meetingTrigger, Settings::MeetingTrigger::camera);
  EXPECT_EQ(defaults.hotkeyPrefix, Settings::HotkeyPrefix::commandOption);
  // These seven switches are on by default, so the tests that follow turn them off to show that a
  // value was really read.
  for (bool b : {defaults.showZoneNumbers, defaults.restoreSizeOnDrag, defaults.swapOnDrop, defaults.linkedEdges,
                 defaults.restoreOnDisplayChange, defaults.suggestRules, defaults.meetingRestoresAfter}) {
    EXPECT_TRUE(b);
  }

  // Null is treated like a missing key here, unlike in a layout, where a null gap is an error. The
  // unknown key must be ignored too.
  const char* allNull = R"({"dragModifier": null, "spanDistance": null, "showZoneNumbers": null,
    "restoreSizeOnDrag": null, "swapOnDrop": null, "linkedEdges": null, "restoreOnDisplayChange": null,
    "suggestRules": null, "meetingWorkspace": null, "meetingTrigger": null, "meetingRestoresAfter": null,
    "hotkeyPrefix": null, "unknownKey": [1, 2]})";
  for (const char* doc : {"{}", allNull}) {
    auto s = read(doc);
    ASSERT_TRUE(s.ok()) << doc;
    EXPECT_EQ(s.value(), defaults) << doc;
  }
}

TEST(SettingsDecode, ReadsEveryFieldAndClampsTheSpanDistance) {
  auto s = read(R"({"dragModifier": "rightMouse", "spanDistance": 12.5, "showZoneNumbers": false,
    "restoreSizeOnDrag": false, "swapOnDrop": false, "linkedEdges": false, "restoreOnDisplayChange": false,
    "suggestRules": false, "meetingWorkspace": "Calls", "meetingTrigger": "cameraOrMicrophone",
    "meetingRestoresAfter": false, "hotkeyPrefix": "controlCommand"})");
  ASSERT_TRUE(s.ok());
  // The values differ from the defaults throughout, so a field that decoding skipped would make
  // the comparison fail.
  const Settings expected(Settings::DragModifier::rightMouse, 12.5, false, false, false, false, false, false, "Calls",
                          Settings::MeetingTrigger::cameraOrMicrophone, false, Settings::HotkeyPrefix::controlCommand);
  EXPECT_EQ(s.value(), expected);

  // The numbers are kept as text because they are pasted into the document as written. Both ends
  // of the range are allowed: 200 stays, 200.5 becomes 200 and -5 becomes 0.
  const std::pair<const char*, double> clamps[] = {
      {"-5", 0}, {"0", 0}, {"200", 200}, {"200.5", 200}, {"12.5", 12.5}, {"1e300", 200}, {"7", 7},
  };
  for (const auto& [given, expectedDistance] : clamps) {
    auto r = read(std::string(R"({"spanDistance": )") + given + "}");
    ASSERT_TRUE(r.ok()) << given;
    EXPECT_EQ(r.value().spanDistance, expectedDistance) << given;
  }
}

TEST(SettingsDecode, WrongValuesFailWithTheKeyPath) {
  // A value of the wrong JSON type is a typeMismatch, while text of the right type that names no
  // case is dataCorrupted. Nothing is converted: "24" is not a number, and 1 is not a boolean.
  // Case names must match in their capitals as well.
  const std::pair<const char*, Kind> cases[] = {
      {R"({"dragModifier": "Shift"})", Kind::dataCorrupted},
      {R"({"dragModifier": 1})", Kind::typeMismatch},
      {R"({"hotkeyPrefix": "optionCommand"})", Kind::dataCorrupted},
      {R"({"meetingTrigger": "microphone"})", Kind::dataCorrupted},
      {R"({"spanDistance": "24"})", Kind::typeMismatch},
      {R"({"swapOnDrop": 1})", Kind::typeMismatch},
      {R"({"suggestRules": "true"})", Kind::typeMismatch},
      {R"({"meetingWorkspace": 3})", Kind::typeMismatch},
  };
  for (const auto& [doc, kind] : cases) {
    auto r = read(doc);
    ASSERT_FALSE(r.ok()) << doc;
    EXPECT_EQ(r.error().kind, kind) << doc;
    // Must stop the test on another size, since the next check reads the first path entry.
    ASSERT_EQ(r.error().codingPath.size(), 1u) << doc;
    // The documents hold one key apiece, so looking for the path entry in the text is enough to
    // tie the error to that key.
    EXPECT_NE(std::string(doc).find(r.error().codingPath[0]), std::string::npos) << doc;
  }
  auto notObject = read("[]");
  ASSERT_FALSE(notObject.ok());
  EXPECT_EQ(notObject.error().kind, Kind::typeMismatch);
}

TEST(SettingsEncode, WritesEveryKeyAndReadsBackEqual) {
  const Settings defaults;
  const json::Json j = defaults.encode();
  // There are twelve fields, but a workspace that isn't set is left out rather than written as
  // null, which leaves eleven keys.
  EXPECT_EQ(j.size(), 11u);
  EXPECT_FALSE(j.contains("meetingWorkspace"));
  EXPECT_EQ(j["dragModifier"], "shift");
  EXPECT_EQ(j["hotkeyPrefix"], "commandOption");
  EXPECT_EQ(j["meetingTrigger"], "camera");
  EXPECT_EQ(roundTrip(defaults), defaults);

  // An empty name is not the same as no name: it is written out and comes back as a set value.
  Settings emptyName;
  emptyName.meetingWorkspace = "";
  EXPECT_EQ(emptyName.encode()["meetingWorkspace"], "");
  EXPECT_EQ(roundTrip(emptyName), emptyName);

  // Built from fields the span distance is kept; read again it is clamped.
  Settings wide(Settings::DragModifier::command, 500, true, true, true, true, true, true, std::nullopt,
                Settings::MeetingTrigger::camera, true, Settings::HotkeyPrefix::controlOption);
  // The limit belongs to decoding, so code that sets the field directly can hold a larger distance
  // until the settings are next loaded.
  EXPECT_EQ(wide.spanDistance, 500);
  EXPECT_EQ(roundTrip(wide).spanDistance, 200);

  // JSON has no way to write NaN, so turning the value into text gives nothing instead of a broken
  // document.
  Settings notANumber;
  notANumber.spanDistance = std::nan("");
  EXPECT_FALSE(json::encode(notANumber.encode(), json::Style::compact).has_value());
}

TEST(SettingsEnums, TextsAndCases) {
  struct DragCase {
    Settings::DragModifier modifier;
    const char *json, *title, *symbol, *hint;
  };
  // Rows follow the order of allCases, which the loop checks by index. The right mouse button has
  // no symbol, and its hint explains a second click instead of a held key.
  const DragCase drags[] = {
      {Settings::DragModifier::shift, "shift", "Shift", "Shift", "hold Shift"},
      {Settings::DragModifier::control, "control", "Ctrl", "Ctrl", "hold Ctrl"},
      {Settings::DragModifier::option, "option", "Alt", "Alt", "hold Alt"},
      {Settings::DragModifier::command, "command", "Super", "Super", "hold Super"},
      {Settings::DragModifier::rightMouse, "rightMouse", "Right Mouse", "", "right-click, right-click again to drop"},
  };
  ASSERT_EQ(Settings::DragModifier::allCases().size(), std::size(drags));
  for (std::size_t i = 0; i < std::size(drags); ++i) {
    const auto& c = drags[i];
    EXPECT_EQ(Settings::DragModifier::allCases()[i], c.modifier);
    EXPECT_EQ(c.modifier.jsonText(), c.json);
    EXPECT_EQ(c.modifier.title(), c.title);
    EXPECT_EQ(c.modifier.symbol(), c.symbol);
    EXPECT_EQ(c.modifier.hint(), c.hint);
    EXPECT_EQ(c.modifier.isRightMouse(), c.modifier == Settings::DragModifier::rightMouse);
    // Reading the text back must give the same case, or saved settings would change on the next
    // load.
    EXPECT_EQ(Settings::DragModifier::fromJsonText(c.json), c.modifier);
  }
  EXPECT_FALSE(Settings::DragModifier::fromJsonText("Shift").has_value());
  EXPECT_FALSE(Settings::DragModifier::fromJsonText("").has_value());

  const std::vector<Settings::HotkeyPrefix> prefixes{Settings::HotkeyPrefix::commandOption,
                                                     Settings::HotkeyPrefix::controlOption,
                                                     Settings::HotkeyPrefix::controlCommand};
  EXPECT_EQ(Settings::HotkeyPrefix::allCases(), prefixes);
  for (auto p : prefixes) EXPECT_EQ(Settings::HotkeyPrefix::fromJsonText(p.jsonText()), p);
  EXPECT_FALSE(Settings::HotkeyPrefix::fromJsonText("commandoption").has_value());

  EXPECT_EQ(Settings::MeetingTrigger::allCases().size(), 2u);
  EXPECT_EQ(Settings::MeetingTrigger(Settings::MeetingTrigger::camera).title(), "Camera");
  EXPECT_EQ(Settings::MeetingTrigger(Settings::MeetingTrigger::cameraOrMicrophone).title(), "Camera or Mic");
  EXPECT_EQ(Settings::MeetingTrigger::fromJsonText("cameraOrMicrophone"),
            Settings::MeetingTrigger::cameraOrMicrophone);
  EXPECT_FALSE(Settings::MeetingTrigger::fromJsonText("Camera").has_value());

  // This order gives the keys their values 0 to 3, and displayString lists the modifiers in the
  // same order.
  const std::vector<Key> keys{Key::control, Key::option, Key::shift, Key::command};
  EXPECT_EQ(Key::allCases(), keys);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(Key::fromValue(v)->value(), v);
  // Values just outside 0 to 3 give no key.
  EXPECT_FALSE(Key::fromValue(-1).has_value());
  EXPECT_FALSE(Key::fromValue(4).has_value());

  // These are the offered choices, not the accepted values: reading also keeps distances such as 7
  // or 12.5.
  EXPECT_EQ(Settings::spanDistanceChoices(), (std::vector<double>{12, 24, 40}));
}

TEST(SettingsEnums, HotkeyPrefixKeysThirdModifierAndDisplayString) {
  struct Case {
    Settings::HotkeyPrefix prefix;
    std::vector<Key> keys;
    Key third;
    std::vector<Key> extra;
    const char* display;
  };
  // A prefix holds two of control, option and command, and the third modifier is the one left
  // over; shift is never it. Extra keys are merged with the prefix, repeats are dropped and the
  // result is put in key order. Control and command with command, shift, shift thus give
  // "Ctrl+Shift+Super".
  const Case cases[] = {
      {Settings::HotkeyPrefix::commandOption, {Key::option, Key::command}, Key::control, {}, "Alt+Super"},
      {Settings::HotkeyPrefix::controlOption, {Key::control, Key::option}, Key::command, {}, "Ctrl+Alt"},
      {Settings::HotkeyPrefix::controlCommand, {Key::control, Key::command}, Key::option, {}, "Ctrl+Super"},
      {Settings::HotkeyPrefix::commandOption, {Key::option, Key::command}, Key::control, {Key::shift},
       "Alt+Shift+Super"},
      {Settings::HotkeyPrefix::commandOption, {Key::option, Key::command}, Key::control, {Key::control},
       "Ctrl+Alt+Super"},
      {Settings::HotkeyPrefix::controlOption, {Key::control, Key::option}, Key::command, {Key::control},
       "Ctrl+Alt"},
      {Settings::HotkeyPrefix::controlOption, {Key::control, Key::option}, Key::command, {Key::shift},
       "Ctrl+Alt+Shift"},
      {Settings::HotkeyPrefix::controlCommand, {Key::control, Key::command}, Key::option,
       {Key::command, Key::shift, Key::shift}, "Ctrl+Shift+Super"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.prefix.keys(), c.keys) << c.display;
    EXPECT_EQ(c.prefix.thirdModifier(), c.third) << c.display;
    EXPECT_EQ(c.prefix.displayString(c.extra), c.display);
  }
}
