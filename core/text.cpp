/*
 * Provides Unicode-aware comparison, folding, splitting and cleaning of UTF-8 text on top of ICU.
 * Text bound for ICU strings first goes through sanitizeUtf8, so ill-formed bytes become
 * replacement characters before the conversion, and results are converted back to UTF-8. Several
 * functions take a shortcut for pure ASCII. The character predicates judge a cluster, such as one
 * produced by graphemes, by its first scalar alone.
 */
#include "core/text.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quire::text {

namespace {

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// If the normalizer is unavailable or fails, the text comes back unchanged, so callers still get a
// usable string.
icu::UnicodeString nfd(const icu::UnicodeString& u) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || n == nullptr) return u;
  icu::UnicodeString out = n->normalize(u, status);
  return U_FAILURE(status) ? u : out;
}

bool isAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The first scalar of a character, or -1 for "" and ill-formed text.
UChar32 firstScalar(std::string_view character) {
  if (character.empty()) return -1;
  const auto* s = reinterpret_cast<const uint8_t*>(character.data());
  // A UTF-8 scalar takes at most 4 bytes, so nothing beyond them is needed and the narrowing cast
  // can't overflow.
  int32_t length = static_cast<int32_t>(std::min<size_t>(character.size(), 4));
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, length, c);
  return c;
}

}  // namespace

std::string caseFoldKey(std::string_view utf8) {
  // Decomposing first lets precomposed and combining spellings fold alike; the second pass is
  // needed because folding can leave text that is no longer normalized. Both spellings of "É" end
  // as "e" plus the combining acute accent.
  icu::UnicodeString u = nfd(fromUtf8(sanitizeUtf8(utf8)));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return toUtf8(nfd(u));
}

int compareLocalizedIgnoringCase(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  // The C and POSIX locales ask for byte order, which puts every capital first;
  // they get the language-neutral order instead.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX" || std::string_view(locale.getLanguage()).empty()) {
    locale = icu::Locale::getRoot();
  }
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  // Without a collator, the order falls back to comparing the bytes of the fold keys, which still
  // ignores case.
  if (U_FAILURE(status) || collator == nullptr) {
    const std::string fa = caseFoldKey(a), fb = caseFoldKey(b);
    return fa < fb ? -1 : (fb < fa ? 1 : 0);
  }
  // Secondary strength: base letters and accents count, case does not.
  collator->setStrength(icu::Collator::SECONDARY);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  // ICU calls do nothing when handed a failed status, so it is reset to let the comparison run
  // even if setting the attribute failed.
  status = U_ZERO_ERROR;
  const UCollationResult r = collator->compare(fromUtf8(sanitizeUtf8(a)), fromUtf8(sanitizeUtf8(b)), status);
  if (U_FAILURE(status)) return 0;
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return caseFoldKey(a) == caseFoldKey(b);
}

bool equalsCanonically(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Unlike equalsIgnoringCase, case still counts here; only differing encodings of the same
  // character are treated as equal.
  return nfd(fromUtf8(sanitizeUtf8(a))) == nfd(fromUtf8(sanitizeUtf8(b)));
}

std::string trimmed(std::string_view text, std::string_view characters) {
  // The set is matched byte by byte, so it should hold ASCII only; the bytes of a longer character
  // would each match separately.
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

std::string lowercased(std::string_view utf8) {
  if (isAscii(utf8)) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = fromUtf8(sanitizeUtf8(utf8));
  // The root locale keeps the result independent of the user's language; Turkish rules, for
  // instance, would turn "I" into a dotless i.
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

std::vector<std::string> graphemes(std::string_view utf8) {
  std::vector<std::string> out;
  if (isAscii(utf8)) {
    // In ASCII every byte is a cluster of its own except CR LF.
    for (size_t i = 0; i < utf8.size(); ++i) {
      size_t n = utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
      out.emplace_back(utf8.substr(i, n));
      // The loop's own increment supplies the last step: a CR LF at index 1 moves i to 2 here and
      // then to 3.
      i += n - 1;
    }
    return out;
  }
  icu::UnicodeString u = fromUtf8(sanitizeUtf8(utf8));
  if (u.isEmpty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    // Fall back to code points.
    for (int32_t i = 0; i < u.length();) {
      // Steps over a surrogate pair as one unit, so a code point isn't split in half.
      int32_t next = u.moveIndex32(i, 1);
      out.push_back(toUtf8(icu::UnicodeString(u, i, next - i)));
      i = next;
    }
    return out;
  }
  // The iterator works on u without owning it, so u must stay alive and unchanged until the loop
  // ends.
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    out.push_back(toUtf8(icu::UnicodeString(u, start, end - start)));
  }
  return out;
}

std::string canonicalKey(std::string_view utf8) {
  // ASCII is already in decomposed form. The key keeps case, unlike caseFoldKey.
  if (isAscii(utf8)) return std::string(utf8);
  return toUtf8(nfd(fromUtf8(sanitizeUtf8(utf8))));
}

bool isWhitespaceCharacter(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isLetterCharacter(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isNumberCharacter(std::string_view character) {
  UChar32 c = firstScalar(character);
  // Accepts more than the digits 0 to 9: "½" and Roman numeral characters also have a numeric
  // type.
  return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t length = static_cast<int32_t>(bytes.size());
  // ICU offsets are 32-bit, so longer input is refused before the narrowed length is used.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view bytes) {
  if (bytes.size() <= static_cast<size_t>(INT32_MAX) && isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t length = static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX));
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // U8_NEXT has already moved i past the ill-formed sequence, so the loop advances and adds
      // one replacement for it.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.data() + start, static_cast<size_t>(i - start));
    }
  }
  return out;
}

std::string shortened(std::string_view text, size_t maxBytes) {
  static constexpr std::string_view ellipsis = "\u2026";
  if (text.size() <= maxBytes) {
    std::string whole = sanitizeUtf8(text);
    // Checked again because cleaning can lengthen the text: a single bad byte becomes three.
    if (whole.size() <= maxBytes) return whole;
  }
  // Only the head is looked at, however long the text.
  std::string out = sanitizeUtf8(text.substr(0, std::min(text.size(), maxBytes + 4)));
  // Leaves room for the three-byte ellipsis, then backs up to the start of a character. With
  // maxBytes 10 the cut is 7; if "é" occupies bytes 6 and 7 it drops to 6, giving 9 bytes in
  // total. Below 3 the result is empty.
  size_t cut = maxBytes >= ellipsis.size() ? maxBytes - ellipsis.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  if (maxBytes >= ellipsis.size()) out += ellipsis;
  return out;
}

std::string escapedForLog(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Read as unsigned so that bytes from 0x80 up aren't taken for control codes; UTF-8 sequences
  // pass through intact.
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Doubling the backslash keeps a literal "\n" in the text distinct from an escaped line
      // break.
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          // High half first, then low: byte 0x1B is written as \x1B.
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace quire::text
