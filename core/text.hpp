#pragma once
// Text helpers shared by everything that compares or measures names.
#include <string>
#include <string_view>
#include <vector>

namespace quire::text {

// A key under which two names compare equal when they are equal ignoring case:
// Unicode case folding with canonical equivalence (NFD, fold, NFD).
std::string caseFoldKey(std::string_view utf8);

// Equal ignoring case, as `caseFoldKey` defines it.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Orders two names as the user's locale sorts them, ignoring case (accents
// still count): negative, zero or positive. Ill-formed UTF-8 compares as if
// repaired.
int compareLocalizedIgnoringCase(std::string_view a, std::string_view b);

// Equal as sequences of user-perceived characters: canonically equivalent texts
// (precomposed or decomposed accents) are equal; case matters.
bool equalsCanonically(std::string_view a, std::string_view b);

// ASCII white space, and the narrower set for one-line texts where line breaks stay.
inline constexpr std::string_view asciiWhitespace = " \t\n\r\v\f";
inline constexpr std::string_view spacesAndTabs = " \t";

// The text without any of `characters` at either end.
std::string trimmed(std::string_view text, std::string_view characters = asciiWhitespace);

// Lower-cases by Unicode rules (locale-independent).
std::string lowercased(std::string_view utf8);

// The user-perceived characters (extended grapheme clusters) of a text.
std::vector<std::string> graphemes(std::string_view utf8);

// A form under which canonically equivalent texts are byte-equal (NFD).
std::string canonicalKey(std::string_view utf8);

// Properties of one user-perceived character, read from its first scalar:
// White_Space, Alphabetic, and any Unicode numeric type. False for "".
bool isWhitespaceCharacter(std::string_view character);
bool isLetterCharacter(std::string_view character);
bool isNumberCharacter(std::string_view character);

bool isValidUtf8(std::string_view bytes);

// Replaces every ill-formed sequence with U+FFFD; valid input comes back unchanged.
std::string sanitizeUtf8(std::string_view bytes);

// At most `maxBytes` bytes of valid UTF-8: a longer text is cut at a character
// boundary and ends in "…" (so that a quoted value cannot flood a window or a log).
std::string shortened(std::string_view text, size_t maxBytes);

// Escapes control characters (and backslash) as \n, \t, \xNN so that outside
// text cannot forge extra lines in a log.
std::string escapedForLog(std::string_view text);

}  // namespace quire::text
