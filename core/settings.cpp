/*
 * Converts the settings to and from JSON and supplies the texts for their enumerated choices. Each
 * choice class wraps an enum value that doubles as an index into the name, title and symbol
 * tables, so enum order and table order must agree. Decoding starts from a default-constructed
 * object and overwrites what the JSON supplies. Encoding writes the same keys back, using the case
 * names that the fromJsonText lookups accept.
 */
#include "core/settings.hpp"

#include <algorithm>
#include <array>

namespace quire {

namespace {

// Case names indexed by the case's value (the cases are numbered from 0).
template <class E, std::size_t N>
std::optional<E> caseForName(const std::array<std::string_view, N>& names, std::string_view text) {
  // The match is exact and case-sensitive: "shift" finds a drag modifier, while its title "Shift"
  // finds nothing.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return E(static_cast<typename E::Value>(i));
  }
  return std::nullopt;
}

// N has to equal the number of cases. The cast is unchecked, so a larger N would produce values
// that index past the tables.
template <class E, std::size_t N>
std::vector<E> casesOf() {
  std::vector<E> out;
  for (std::size_t i = 0; i < N; ++i) out.push_back(E(static_cast<typename E::Value>(i)));
  return out;
}

// The three drag modifier tables run in the enum's order, so a new case needs an entry at the same
// position in each. Names are what the JSON stores; changing one stops existing documents from
// matching, whereas titles can change freely.
constexpr std::array<std::string_view, 5> dragModifierNames{"shift", "control", "option", "command", "rightMouse"};
constexpr std::array<std::string_view, 5> dragModifierTitles{"Shift", "Ctrl", "Alt", "Super", "Right Mouse"};
constexpr std::array<std::string_view, 5> dragModifierSymbols{"Shift", "Ctrl", "Alt", "Super", ""};

constexpr std::array<std::string_view, 3> hotkeyPrefixNames{"commandOption", "controlOption", "controlCommand"};
// Ordered by the numeric values of Key, where shift is 2, not by DragModifier, where shift is 0.
constexpr std::array<std::string_view, 4> keySymbols{"Ctrl", "Alt", "Shift", "Super"};

constexpr std::array<std::string_view, 2> meetingTriggerNames{"camera", "cameraOrMicrophone"};
constexpr std::array<std::string_view, 2> meetingTriggerTitles{"Camera", "Camera or Mic"};

// An absent key reads as true, which agrees with the member initializers of the boolean settings
// decoded through it. A setting that defaults to false can't use this helper.
bool booleanOr(const json::Node& object, std::string_view key) {
  auto n = object.optional(key);
  return n ? n->boolean() : true;
}

}  // namespace

// --- DragModifier

const std::vector<Settings::DragModifier>& Settings::DragModifier::allCases() {
  // Built once on first use; callers share the same vector by reference.
  static const auto cases = casesOf<DragModifier, dragModifierNames.size()>();
  return cases;
}

std::optional<Settings::DragModifier> Settings::DragModifier::fromJsonText(std::string_view text) {
  return caseForName<DragModifier>(dragModifierNames, text);
}

// The value indexes the table without a bounds check, so it must be one of the declared cases.
std::string_view Settings::DragModifier::jsonText() const { return dragModifierNames[v_]; }
std::string_view Settings::DragModifier::title() const { return dragModifierTitles[v_]; }
std::string_view Settings::DragModifier::symbol() const { return dragModifierSymbols[v_]; }

std::string Settings::DragModifier::hint() const {
  // The button is clicked once to start and again to drop, so the "hold" wording of the keys
  // doesn't fit it.
  if (isRightMouse()) return "right-click, right-click again to drop";
  return "hold " + std::string(symbol());
}

// --- HotkeyPrefix

const std::vector<Settings::HotkeyPrefix::Key>& Settings::HotkeyPrefix::Key::allCases() {
  static const auto cases = casesOf<Key, keySymbols.size()>();
  return cases;
}

std::optional<Settings::HotkeyPrefix::Key> Settings::HotkeyPrefix::Key::fromValue(int value) {
  // Checked before the cast so that a Key made from a raw number can index keySymbols: 3 gives
  // command, while -1 and 4 give nothing.
  if (value < 0 || value >= static_cast<int>(keySymbols.size())) return std::nullopt;
  return Key(static_cast<Value>(value));
}

std::string_view Settings::HotkeyPrefix::Key::symbol() const { return keySymbols[v_]; }

const std::vector<Settings::HotkeyPrefix>& Settings::HotkeyPrefix::allCases() {
  static const auto cases = casesOf<HotkeyPrefix, hotkeyPrefixNames.size()>();
  return cases;
}

std::optional<Settings::HotkeyPrefix> Settings::HotkeyPrefix::fromJsonText(std::string_view text) {
  return caseForName<HotkeyPrefix>(hotkeyPrefixNames, text);
}

std::string_view Settings::HotkeyPrefix::jsonText() const { return hotkeyPrefixNames[v_]; }

std::vector<Settings::HotkeyPrefix::Key> Settings::HotkeyPrefix::keys() const {
  switch (v_) {
    case commandOption: return {Key::option, Key::command};
    case controlOption: return {Key::control, Key::option};
    case controlCommand: return {Key::control, Key::command};
  }
  // Reached only when the stored value is none of the three cases.
  return {};
}

Settings::HotkeyPrefix::Key Settings::HotkeyPrefix::thirdModifier() const {
  const auto held = keys();
  // Shift is left out of the candidates because no prefix contains it. Two of these three are
  // held, so one remains: commandOption yields control, controlOption yields command, and
  // controlCommand yields option.
  for (Key candidate : {Key::control, Key::option, Key::command}) {
    if (std::find(held.begin(), held.end(), candidate) == held.end()) return candidate;
  }
  return Key::control;  // every prefix lacks one of the three
}

std::string Settings::HotkeyPrefix::displayString(const std::vector<Key>& extraKeys) const {
  std::vector<Key> all = keys();
  all.insert(all.end(), extraKeys.begin(), extraKeys.end());
  // Sorting fixes the display order and also brings duplicates together, which std::unique needs
  // because it only drops adjacent ones. For commandOption with extra keys shift and option, the
  // sorted list is option, option, shift, command, and the result is "Alt+Shift+Super".
  std::sort(all.begin(), all.end(), [](Key a, Key b) { return a.value() < b.value(); });
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::string out;
  for (Key k : all) {
    if (!out.empty()) out += '+';
    out += k.symbol();
  }
  return out;
}

// --- MeetingTrigger

const std::vector<Settings::MeetingTrigger>& Settings::MeetingTrigger::allCases() {
  static const auto cases = casesOf<MeetingTrigger, meetingTriggerNames.size()>();
  return cases;
}

std::optional<Settings::MeetingTrigger> Settings::MeetingTrigger::fromJsonText(std::string_view text) {
  return caseForName<MeetingTrigger>(meetingTriggerNames, text);
}

std::string_view Settings::MeetingTrigger::jsonText() const { return meetingTriggerNames[v_]; }
std::string_view Settings::MeetingTrigger::title() const { return meetingTriggerTitles[v_]; }

// --- Settings

const std::vector<double>& Settings::spanDistanceChoices() {
  // Values meant for a picker, not a restriction: decode accepts other distances within its
  // bounds.
  static const std::vector<double> choices{12, 24, 40};
  return choices;
}

Settings::Settings(DragModifier dragModifier_, double spanDistance_, bool showZoneNumbers_, bool restoreSizeOnDrag_,
                   bool swapOnDrop_, bool linkedEdges_, bool restoreOnDisplayChange_, bool suggestRules_,
                   std::optional<std::string> meetingWorkspace_, MeetingTrigger meetingTrigger_,
                   bool meetingRestoresAfter_, HotkeyPrefix hotkeyPrefix_)
    : dragModifier(dragModifier_),
      spanDistance(spanDistance_),
      showZoneNumbers(showZoneNumbers_),
      restoreSizeOnDrag(restoreSizeOnDrag_),
      swapOnDrop(swapOnDrop_),
      linkedEdges(linkedEdges_),
      restoreOnDisplayChange(restoreOnDisplayChange_),
      suggestRules(suggestRules_),
      meetingWorkspace(std::move(meetingWorkspace_)),
      meetingTrigger(meetingTrigger_),
      meetingRestoresAfter(meetingRestoresAfter_),
      hotkeyPrefix(hotkeyPrefix_) {}

Settings Settings::decode(const json::Node& node) {
  Settings s;
  if (auto n = node.optional("dragModifier")) s.dragModifier = json::caseNamed<DragModifier>(*n, "DragModifier");
  if (auto n = node.optional("spanDistance")) {
    // Out-of-range numbers are pulled to the nearest bound instead of being rejected: 500 becomes
    // 200 and -5 becomes 0.
    s.spanDistance = std::clamp(n->number(), minSpanDistance, maxSpanDistance);
  }
  s.showZoneNumbers = booleanOr(node, "showZoneNumbers");
  s.restoreSizeOnDrag = booleanOr(node, "restoreSizeOnDrag");
  s.swapOnDrop = booleanOr(node, "swapOnDrop");
  s.linkedEdges = booleanOr(node, "linkedEdges");
  s.restoreOnDisplayChange = booleanOr(node, "restoreOnDisplayChange");
  s.suggestRules = booleanOr(node, "suggestRules");
  // Without this key the optional stays unset, the counterpart of encode leaving the key out.
  if (auto n = node.optional("meetingWorkspace")) s.meetingWorkspace = n->string();
  if (auto n = node.optional("meetingTrigger")) {
    s.meetingTrigger = json::caseNamed<MeetingTrigger>(*n, "MeetingTrigger");
  }
  s.meetingRestoresAfter = booleanOr(node, "meetingRestoresAfter");
  if (auto n = node.optional("hotkeyPrefix")) s.hotkeyPrefix = json::caseNamed<HotkeyPrefix>(*n, "HotkeyPrefix");
  return s;
}

// Keys must be spelled exactly as in decode; a mismatch would make the setting fall back to its
// default on the next read.
json::Json Settings::encode() const {
  json::Json j = json::Json::object();
  j["dragModifier"] = dragModifier.jsonText();
  j["spanDistance"] = spanDistance;
  j["showZoneNumbers"] = showZoneNumbers;
  j["restoreSizeOnDrag"] = restoreSizeOnDrag;
  j["swapOnDrop"] = swapOnDrop;
  j["linkedEdges"] = linkedEdges;
  j["restoreOnDisplayChange"] = restoreOnDisplayChange;
  j["suggestRules"] = suggestRules;
  // Written only when set, so having no workspace survives a round trip as a missing key.
  if (meetingWorkspace) j["meetingWorkspace"] = *meetingWorkspace;
  j["meetingTrigger"] = meetingTrigger.jsonText();
  j["meetingRestoresAfter"] = meetingRestoresAfter;
  j["hotkeyPrefix"] = hotkeyPrefix.jsonText();
  return j;
}

// Compares field by field, with the span distance compared exactly. A new setting has to be added
// here as well as in the constructor, decode and encode; if it were missing here, settings
// differing only in that field would count as equal.
bool operator==(const Settings& a, const Settings& b) {
  return a.dragModifier == b.dragModifier && a.spanDistance == b.spanDistance &&
         a.showZoneNumbers == b.showZoneNumbers && a.restoreSizeOnDrag == b.restoreSizeOnDrag &&
         a.swapOnDrop == b.swapOnDrop && a.linkedEdges == b.linkedEdges &&
         a.restoreOnDisplayChange == b.restoreOnDisplayChange && a.suggestRules == b.suggestRules &&
         a.meetingWorkspace == b.meetingWorkspace && a.meetingTrigger == b.meetingTrigger &&
         a.meetingRestoresAfter == b.meetingRestoresAfter && a.hotkeyPrefix == b.hotkeyPrefix;
}

}  // namespace quire
