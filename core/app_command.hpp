#pragma once
// The one command vocabulary shared by the URL scheme, the palette, the shortcuts
// actions and the hotkeys, with the grammar of `tilewick:` / `quire:` URLs and the
// palette's zone shorthand. Zone numbers inside a command are 0-based; people type
// them from 1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

struct AppCommand {
  enum class Case {
    snap,
    moveApp,
    layout,
    workspace,
    tidy,
    meeting,
    undo,
    redo,
    draw,
    cycleStack,
    restoreDisplays,
    showZones,
    palette,
    settings,
  };

  struct DisplayTarget {
    enum class Kind { index, pointer, main };
    Kind kind = Kind::pointer;
    std::int64_t number = 0;  // for `index`: the display number as written, 0-based

    static DisplayTarget index(std::int64_t n) { return {Kind::index, n}; }
    static DisplayTarget pointer() { return {Kind::pointer, 0}; }
    static DisplayTarget main() { return {Kind::main, 0}; }
    friend bool operator==(const DisplayTarget&, const DisplayTarget&) = default;
  };

  enum class Meeting { start, end, toggle };
  // Exactly "start", "end" or "toggle" (case-sensitive).
  static std::optional<Meeting> meetingFromRawValue(std::string_view raw);
  static std::string_view rawValue(Meeting m);

  struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // none for an item without "="
  };

  // (application name or none, 0-based zone) of the palette's shorthand.
  struct ZonePhrase {
    std::optional<std::string> appName;
    std::int64_t zone = 0;
    friend bool operator==(const ZonePhrase&, const ZonePhrase&) = default;
  };

  // Every payload field is at its default unless the case uses it, so equality of
  // the whole value is equality of case and payload.
  Case kind = Case::undo;
  std::int64_t zone = 0;       // snap, moveApp
  std::string name;            // moveApp, layout, workspace
  DisplayTarget display;       // layout
  bool allDisplays = false;    // tidy
  Meeting meeting = Meeting::toggle;  // meeting

  static AppCommand snap(std::int64_t zone);
  static AppCommand moveApp(std::string name, std::int64_t zone);
  static AppCommand layout(std::string name, DisplayTarget display);
  static AppCommand workspace(std::string name);
  static AppCommand tidy(bool allDisplays);
  static AppCommand meetingCommand(Meeting m);
  static AppCommand simple(Case c);  // a case without payload

  // None when the text is not a command URL; the caller logs "Unrecognised URL"
  // and beeps. Bounded, never throws, rejects bad escapes, NUL and invalid UTF-8.
  // Longer URLs are never parsed.
  static constexpr std::size_t maxUrlBytes = 4096;
  static std::optional<AppCommand> fromUrl(std::string_view url);

  // "slack 3" -> ("slack", 2); "zone 2" and "2" -> (none, 1); 1 to 9 only.
  static std::optional<ZonePhrase> parseZonePhrase(std::string_view text);

  // The value of the first item whose name, lower-cased, equals `key`.
  static std::optional<std::string> queryValue(std::string_view key, const std::vector<QueryItem>& items);
  // A 1-based zone number as text -> the 0-based zone.
  static std::optional<std::int64_t> parseZoneNumber(const std::optional<std::string>& text);
  // A display number as written, zero and negatives included.
  static std::optional<std::int64_t> parseDisplayNumber(std::string_view text);
  // A display as written: a number, "main", or "pointer" / "underPointer" (any
  // case); none for anything else.
  static std::optional<DisplayTarget> parseDisplayTarget(std::string_view text);

  friend bool operator==(const AppCommand&, const AppCommand&) = default;
};

// An optional sign and decimal digits that fit 64 bits, nothing else.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// A URL or command as one log line: control characters escaped, invalid UTF-8
// replaced, so outside input cannot forge lines; cut to 2 KB.
std::string forLog(std::string_view url);
std::string forLog(const AppCommand& command);

}  // namespace quire
