#include "core/text.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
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

icu::UnicodeString nfd(const icu::UnicodeString& u) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || n == nullptr) return u;
  icu::UnicodeString out = n->normalize(u, status);
  return U_FAILURE(status) ? u : out;
}

}  // namespace

std::string caseFoldKey(std::string_view utf8) {
  icu::UnicodeString u = nfd(fromUtf8(sanitizeUtf8(utf8)));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return toUtf8(nfd(u));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return caseFoldKey(a) == caseFoldKey(b);
}

bool equalsCanonically(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return nfd(fromUtf8(sanitizeUtf8(a))) == nfd(fromUtf8(sanitizeUtf8(b)));
}

std::string lowercased(std::string_view utf8) {
  icu::UnicodeString u = fromUtf8(sanitizeUtf8(utf8));
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

std::vector<std::string> graphemes(std::string_view utf8) {
  std::vector<std::string> out;
  icu::UnicodeString u = fromUtf8(sanitizeUtf8(utf8));
  if (u.isEmpty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    // Fall back to code points.
    for (int32_t i = 0; i < u.length();) {
      int32_t next = u.moveIndex32(i, 1);
      out.push_back(toUtf8(icu::UnicodeString(u, i, next - i)));
      i = next;
    }
    return out;
  }
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    out.push_back(toUtf8(icu::UnicodeString(u, start, end - start)));
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t length = static_cast<int32_t>(bytes.size());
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
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.data() + start, static_cast<size_t>(i - start));
    }
  }
  return out;
}

std::string escapedForLog(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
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
