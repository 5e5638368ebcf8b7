/*
 * Turns a command URL, or a typed phrase ending in a zone number, into a value the program can act
 * on, and turns such values into log text. A URL passes through size and escape checks, the
 * parser, decoding of host, path and query, and then a table of verbs. Failure at any step gives
 * an empty optional, so a caller never receives a half-read command. Zones are written from 1 by
 * people but stored from 0, and the shift happens here while parsing. Nothing is shared between
 * calls.
 */
#include "core/app_command.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <utility>

#include <uriparser/Uri.h>

#include "core/text.hpp"

namespace quire {

namespace {

// A component is two pointers into the parsed text, so the view copies nothing and that text must
// outlive it. Absent and empty components both come back empty, which is why fromUrl looks at
// hostText.first itself to tell whether there is a host.
std::string_view range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr || r.afterLast < r.first) return {};
  return {r.first, static_cast<std::size_t>(r.afterLast - r.first)};
}

// Percent-decodes one component; "+" stays "+". None when the result is not
// valid UTF-8 (NUL cannot appear: "%00" is refused before parsing).
std::optional<std::string> decoded(std::string_view raw) {
  std::string s(raw);
  const char* end = uriUnescapeInPlaceExA(s.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  // Unescaping shortens the text in place and returns its new end: "%41b" holds four characters,
  // becomes "Ab", and is cut to two. Without the resize the leftover tail would stay in the
  // string.
  s.resize(static_cast<std::size_t>(end - s.data()));
  if (!text::isValidUtf8(s)) return std::nullopt;
  return s;
}

// The escapes were checked by the parser; a decoded NUL is refused here so that
// no C-string step downstream can cut a component short.
bool hasNulEscape(std::string_view url) {
  // Adding to i instead of subtracting from the size keeps texts shorter than three characters
  // from wrapping around. "%2500" passes, since it decodes to the harmless text "%00" and not to a
  // NUL.
  for (std::size_t i = 0; i + 2 < url.size(); ++i) {
    if (url[i] == '%' && url[i + 1] == '0' && url[i + 2] == '0') return true;
  }
  return false;
}

// Frees the parser's allocations on every return path of fromUrl. The flag is set after a
// successful parse, so a failed one leaves nothing for the destructor to free.
struct UriHolder {
  UriUriA uri{};
  bool parsed = false;
  ~UriHolder() {
    if (parsed) uriFreeUriMembersA(&uri);
  }
};

struct QueryListHolder {
  UriQueryListA* list = nullptr;
  ~QueryListHolder() {
    if (list != nullptr) uriFreeQueryListA(list);
  }
};

// A missing or empty query is an empty list, while a malformed one, or one that is not UTF-8, is
// none and makes fromUrl refuse the whole URL. The library splits and unescapes the items; they
// are copied out because the holder frees its list on return.
std::optional<std::vector<AppCommand::QueryItem>> queryItems(const UriUriA& uri) {
  std::vector<AppCommand::QueryItem> items;
  if (uri.query.first == nullptr || uri.query.first == uri.query.afterLast) return items;
  QueryListHolder holder;
  int count = 0;
  if (uriDissectQueryMallocExA(&holder.list, &count, uri.query.first, uri.query.afterLast, URI_FALSE,
                               URI_BR_DONT_TOUCH) != URI_SUCCESS) {
    return std::nullopt;
  }
  for (const UriQueryListA* q = holder.list; q != nullptr; q = q->next) {
    AppCommand::QueryItem item;
    item.name = q->key != nullptr ? q->key : "";
    // "all" without "=" leaves the value absent, while "all=" gives an empty string.
    if (q->value != nullptr) item.value = std::string(q->value);
    if (!text::isValidUtf8(item.name) || (item.value && !text::isValidUtf8(*item.value))) return std::nullopt;
    items.push_back(std::move(item));
  }
  return items;
}

// An absent value counts as false, so "?all" alone does not switch the option on; "?all=YES" does.
bool isTrueWord(const std::optional<std::string>& value) {
  if (!value) return false;
  std::string v = text::lowercased(*value);
  return v == "1" || v == "true" || v == "yes";
}

// A missing display and one that cannot be read both fall back to the pointer's display, so a
// mistyped option does not refuse the command.
AppCommand::DisplayTarget displayTarget(const std::vector<AppCommand::QueryItem>& options) {
  std::optional<std::string> value = AppCommand::queryValue("display", options);
  if (!value) return AppCommand::DisplayTarget::pointer();
  return AppCommand::parseDisplayTarget(*value).value_or(AppCommand::DisplayTarget::pointer());
}

// Expects the verb already in lower case. Surplus arguments and unknown options are ignored, while
// a missing or unreadable required argument gives none.
std::optional<AppCommand> commandFor(const std::string& verb, const std::vector<std::string>& args,
                                     const std::vector<AppCommand::QueryItem>& options) {
  using C = AppCommand::Case;
  if (verb == "snap") {
    if (args.empty()) return std::nullopt;
    if (auto zone = AppCommand::parseZoneNumber(args[0])) return AppCommand::snap(*zone);
    return std::nullopt;
  }
  if (verb == "move") {
    if (args.size() < 2) return std::nullopt;
    // The name comes first and the zone second: "move/editor/3" moves "editor" to stored zone 2.
    if (auto zone = AppCommand::parseZoneNumber(args[1])) return AppCommand::moveApp(args[0], *zone);
    return std::nullopt;
  }
  if (verb == "layout") {
    if (args.empty() || args[0].empty()) return std::nullopt;
    return AppCommand::layout(args[0], displayTarget(options));
  }
  if (verb == "workspace") {
    if (args.empty()) return std::nullopt;
    return AppCommand::workspace(args[0]);
  }
  if (verb == "tidy") return AppCommand::tidy(isTrueWord(AppCommand::queryValue("all", options)));
  if (verb == "meeting") {
    if (args.empty()) return AppCommand::meetingCommand(AppCommand::Meeting::toggle);
    if (auto m = AppCommand::meetingFromRawValue(text::lowercased(args[0]))) return AppCommand::meetingCommand(*m);
    return std::nullopt;
  }
  if (verb == "displays") {
    if (!args.empty() && text::lowercased(args[0]) == "restore") return AppCommand::simple(C::restoreDisplays);
    return std::nullopt;
  }
  static const std::pair<const char*, C> simpleVerbs[] = {
      {"undo", C::undo},   {"redo", C::redo},       {"draw", C::draw},       {"cycle", C::cycleStack},
      {"show", C::showZones}, {"palette", C::palette}, {"settings", C::settings},
  };
  for (const auto& [word, c] : simpleVerbs) {
    if (verb == word) return AppCommand::simple(c);
  }
  return std::nullopt;
}

// A kind without a case here is logged as "unknown".
std::string_view caseName(AppCommand::Case c) {
  using C = AppCommand::Case;
  switch (c) {
    case C::snap: return "snap";
    case C::moveApp: return "moveApp";
    case C::layout: return "layout";
    case C::workspace: return "workspace";
    case C::tidy: return "tidy";
    case C::meeting: return "meeting";
    case C::undo: return "undo";
    case C::redo: return "redo";
    case C::draw: return "draw";
    case C::cycleStack: return "cycleStack";
    case C::restoreDisplays: return "restoreDisplays";
    case C::showZones: return "showZones";
    case C::palette: return "palette";
    case C::settings: return "settings";
  }
  return "unknown";
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Reads an optional sign and then ASCII digits alone, so spaces, "+-5" and a bare sign are
// refused. The value is gathered as an unsigned magnitude first, because the lowest 64-bit number
// has a magnitude one larger than the highest positive one.
std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Digits too many even for the unsigned type are reported by from_chars as an error, not
  // wrapped.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > maxPositive + 1) return std::nullopt;
  if (magnitude == 0) return 0;
  // For 9223372036854775808, casting before negating would not fit the signed type. Taking one off
  // first gives 9223372036854775807, which is negated and lowered by one to reach the minimum.
  // Zero has returned above, as its magnitude less one would wrap.
  return -static_cast<std::int64_t>(magnitude - 1) - 1;
}

// Matches lower case exactly, so commandFor lowers the word first. The words must stay the same as
// those of rawValue.
std::optional<AppCommand::Meeting> AppCommand::meetingFromRawValue(std::string_view raw) {
  if (raw == "start") return Meeting::start;
  if (raw == "end") return Meeting::end;
  if (raw == "toggle") return Meeting::toggle;
  return std::nullopt;
}

std::string_view AppCommand::rawValue(Meeting m) {
  switch (m) {
    case Meeting::start: return "start";
    case Meeting::end: return "end";
    case Meeting::toggle: return "toggle";
  }
  return "toggle";
}

// The zone is the stored number, counted from 0, as parseZoneNumber returns it.
AppCommand AppCommand::snap(std::int64_t zone) {
  AppCommand c;
  c.kind = Case::snap;
  c.zone = zone;
  return c;
}

AppCommand AppCommand::moveApp(std::string name, std::int64_t zone) {
  AppCommand c;
  c.kind = Case::moveApp;
  c.name = std::move(name);
  c.zone = zone;
  return c;
}

AppCommand AppCommand::layout(std::string name, DisplayTarget display) {
  AppCommand c;
  c.kind = Case::layout;
  c.name = std::move(name);
  c.display = display;
  return c;
}

AppCommand AppCommand::workspace(std::string name) {
  AppCommand c;
  c.kind = Case::workspace;
  c.name = std::move(name);
  return c;
}

AppCommand AppCommand::tidy(bool allDisplays) {
  AppCommand c;
  c.kind = Case::tidy;
  c.allDisplays = allDisplays;
  return c;
}

AppCommand AppCommand::meetingCommand(Meeting m) {
  AppCommand c;
  c.kind = Case::meeting;
  c.meeting = m;
  return c;
}

AppCommand AppCommand::simple(Case kind) {
  AppCommand c;
  c.kind = kind;
  return c;
}

// Only the item's name is lowered, so the key must be given in lower case. The first match decides
// even when it has no value: "?all&all=1" yields none.
std::optional<std::string> AppCommand::queryValue(std::string_view key, const std::vector<QueryItem>& items) {
  for (const QueryItem& item : items) {
    if (text::lowercased(item.name) == key) return item.value;
  }
  return std::nullopt;
}

// "1" becomes 0, while "0" and negative numbers are refused. There is no upper limit here, so
// whoever uses the zone must compare it with the layout.
std::optional<std::int64_t> AppCommand::parseZoneNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::optional<std::int64_t> n = parseWholeNumber(*text);
  if (!n || *n < 1) return std::nullopt;
  return *n - 1;
}

std::optional<std::int64_t> AppCommand::parseDisplayNumber(std::string_view text) { return parseWholeNumber(text); }

std::optional<AppCommand::DisplayTarget> AppCommand::parseDisplayTarget(std::string_view text) {
  const std::string v = text::lowercased(text);
  if (v == "main") return DisplayTarget::main();
  if (v == "pointer" || v == "underpointer") return DisplayTarget::pointer();
  // The number is handed on as written, without the shift zones get and without a range check;
  // zero and negative numbers pass too.
  if (auto n = parseDisplayNumber(v)) return DisplayTarget::index(*n);
  return std::nullopt;
}

std::optional<AppCommand> AppCommand::fromUrl(std::string_view url) {
  if (url.empty() || url.size() > maxUrlBytes || hasNulEscape(url)) return std::nullopt;
  UriHolder holder;
  const char* errorPos = nullptr;
  if (uriParseSingleUriExA(&holder.uri, url.data(), url.data() + url.size(), &errorPos) != URI_SUCCESS) {
    return std::nullopt;
  }
  holder.parsed = true;
  const UriUriA& uri = holder.uri;

  std::string scheme = text::lowercased(range(uri.scheme));
  if (scheme != "tilewick" && scheme != "quire") return std::nullopt;
  // A URL without "//", such as "tilewick:snap/3", has no host and so no verb.
  if (uri.hostText.first == nullptr) return std::nullopt;
  std::optional<std::string> host = decoded(range(uri.hostText));
  if (!host) return std::nullopt;
  std::string verb = text::lowercased(*host);

  std::vector<std::string> args;
  for (const UriPathSegmentA* seg = uri.pathHead; seg != nullptr; seg = seg->next) {
    std::string_view raw = range(seg->text);
    if (raw.empty()) continue;  // "/" separators make no arguments
    // Decoding follows the split into segments, so "a%2Fb" stays one argument with a slash in it.
    std::optional<std::string> arg = decoded(raw);
    if (!arg) return std::nullopt;
    args.push_back(std::move(*arg));
  }
  std::optional<std::vector<QueryItem>> options = queryItems(uri);
  if (!options) return std::nullopt;
  return commandFor(verb, args, *options);
}

// The last word must be a number from 1 to 9, and the words before it are the name: "text editor
// 3" gives "text editor" and zone 2. "3" and "zone 3" give no name. Runs of spaces shrink to one
// in the name.
std::optional<AppCommand::ZonePhrase> AppCommand::parseZonePhrase(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  if (words.empty()) return std::nullopt;
  std::optional<std::int64_t> n = parseWholeNumber(words.back());
  if (!n || *n < 1 || *n > 9) return std::nullopt;
  std::string rest;
  for (std::size_t w = 0; w + 1 < words.size(); ++w) {
    if (w > 0) rest += ' ';
    rest += words[w];
  }
  if (rest.empty() || text::lowercased(rest) == "zone") return ZonePhrase{std::nullopt, *n - 1};
  return ZonePhrase{std::move(rest), *n - 1};
}

// Shortening comes before escaping, so the cut cannot fall inside an escape that was added.
std::string forLog(std::string_view url) { return text::escapedForLog(text::shortened(url, 2048)); }

// Zones appear as stored, so a URL asking for zone 3 is logged as "snap(zone: 2)".
std::string forLog(const AppCommand& command) {
  using C = AppCommand::Case;
  std::string out(caseName(command.kind));
  switch (command.kind) {
    case C::snap: out += "(zone: " + std::to_string(command.zone) + ")"; break;
    case C::moveApp: out += "(name: " + quoted(command.name) + ", zone: " + std::to_string(command.zone) + ")"; break;
    case C::layout: {
      std::string display;
      switch (command.display.kind) {
        case AppCommand::DisplayTarget::Kind::index: display = "index(" + std::to_string(command.display.number) + ")"; break;
        case AppCommand::DisplayTarget::Kind::pointer: display = "pointer"; break;
        case AppCommand::DisplayTarget::Kind::main: display = "main"; break;
      }
      out += "(name: " + quoted(command.name) + ", display: " + display + ")";
      break;
    }
    case C::workspace: out += "(name: " + quoted(command.name) + ")"; break;
    case C::tidy: out += command.allDisplays ? "(allDisplays: true)" : "(allDisplays: false)"; break;
    case C::meeting: out += "(" + std::string(AppCommand::rawValue(command.meeting)) + ")"; break;
    default: break;
  }
  // Names can come straight from a URL, so the finished text goes through the same shortening and
  // escaping as a raw one.
  return forLog(std::string_view(out));
}

}  // namespace quire
