/*
 * Feeds literal UTF-8 strings through the free functions of quire::text and compares the results
 * with expectations written out by hand. The functions differ in what they ignore:
 * equalsIgnoringCase drops case and composition, while equalsCanonically drops composition and
 * keeps case. Accented letters are therefore spelled both ways, as one code point (C3 A9) and as a
 * base letter plus a combining mark (65 CC 81). Lengths and bounds count bytes, whereas graphemes
 * returns one string per perceived character. The tests share no state and can run in any order.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

using namespace quire::text;

TEST(Text, EqualsIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"halves", "Halves", true},
      {"GRID 2×2", "grid 2×2", true},
      {"Straße", "STRASSE", true},            // full case folding
      {"caf\xC3\xA9", "CAFE\xCC\x81", true},  // é precomposed vs e + combining acute
      {"halves", "halves ", false},           // nothing is trimmed
      {"a", "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Text, CompareLocalizedIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"alpha", "Beta", -1},  // letters before case: not byte order
      {"Beta", "gamma", -1},
      {"gamma", "alpha", 1},
      {"Slack", "slack", 0},
      {"caf\xC3\xA9", "CAFE\xCC\x81", 0},  // canonical equivalents, case ignored
      {"cafe", "caf\xC3\xA9", -1},             // accents still count
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    const int r = compareLocalizedIgnoringCase(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the table fixes the order of two texts and not the size
    // of the returned number.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

TEST(Text, GraphemesCountUserPerceivedCharacters) {
  EXPECT_EQ(graphemes("abc").size(), 3u);
  EXPECT_EQ(graphemes("e\xCC\x81x").size(), 2u);                      // e + combining acute, x
  // Two code points of four bytes each still form one grapheme, because a skin tone modifier joins
  // the emoji before it.
  EXPECT_EQ(graphemes("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").size(), 1u);  // thumbs up + skin tone
  EXPECT_TRUE(graphemes("").empty());
  // CR LF is one character; other ASCII controls stand alone.
  EXPECT_EQ(graphemes("a\r\nb\n\r"), (std::vector<std::string>{"a", "\r\n", "b", "\n", "\r"}));
}

TEST(Text, CanonicalKeyAndLowercase) {
  // The two spellings of é differ in bytes but must give one key; the next check shows that the
  // key keeps the accent itself.
  EXPECT_EQ(canonicalKey("caf\xC3\xA9"), canonicalKey("cafe\xCC\x81"));
  EXPECT_NE(canonicalKey("cafe"), canonicalKey("caf\xC3\xA9"));
  EXPECT_EQ(lowercased("ABC xyz"), "abc xyz");
  EXPECT_EQ(lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
}

TEST(Text, CharacterProperties) {
  struct Case {
    const char* character;
    bool whitespace, letter, number;
  };
  const Case cases[] = {
      {" ", true, false, false},
      {"\t", true, false, false},
      {"\xE2\x80\x83", true, false, false},  // em space
      {"a", false, true, false},
      {"\xC3\xA9", false, true, false},
      {"7", false, false, true},
      {"\xD9\xA3", false, false, true},  // Arabic-Indic three
      {"\xC2\xBD", false, false, true},  // vulgar fraction one half
      {"-", false, false, false},
      {"", false, false, false},
  };
  // The three properties are checked separately for each row, so a digit must also be refused as a
  // letter and as whitespace. The empty string has none of them.
  for (const auto& c : cases) {
    EXPECT_EQ(isWhitespaceCharacter(c.character), c.whitespace) << c.character;
    EXPECT_EQ(isLetterCharacter(c.character), c.letter) << c.character;
    EXPECT_EQ(isNumberCharacter(c.character), c.number) << c.character;
  }
}

TEST(Text, Utf8RepairAndLogEscaping) {
  EXPECT_TRUE(isValidUtf8("plain ✓"));
  // C3 opens a two-byte sequence, so a text that ends right after it is incomplete.
  EXPECT_FALSE(isValidUtf8("bad \xC3"));
  // The literals are split because a hex escape takes in all the hex digits that follow, and "b"
  // is one. The stray FF becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(sanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(sanitizeUtf8("ok ✓"), "ok ✓");
  // A line feed turns into a backslash and "n", and the escape byte into "\x1B" with upper-case
  // digits, so one text stays on one log line.
  EXPECT_EQ(escapedForLog("tilewick://snap?x\n2026 forged\x1b[0m"), "tilewick://snap?x\\n2026 forged\\x1B[0m");
}

TEST(Text, ShortenedCutsAtACharacterAndRepairs) {
  struct Case {
    const char* name;
    std::string text;
    size_t max;
    std::string expected;
  };
  // The ellipsis takes 3 bytes of the bound. With max 8, "abcdefghij" keeps 5 bytes; in "abcdéfgh"
  // the fifth byte would be half of é, so 4 stay and the result is 7 bytes long. Three FF bytes
  // fit in 6 as they are, but repaired they need 9, so one U+FFFD and the ellipsis remain. A bound
  // of 2 has no room for the ellipsis and gives an empty text.
  const Case cases[] = {
      {"fits", "config.json", 11, "config.json"},
      {"cut with an ellipsis", "abcdefghij", 8, "abcde\u2026"},
      // "é" is two bytes: the cut never splits it.
      {"before a character it would split", "abcd\u00e9fgh", 8, "abcd\u2026"},
      {"invalid bytes repaired", "a\xFF", 8, "a\xEF\xBF\xBD"},
      {"repair that outgrows the bound", "\xFF\xFF\xFF", 6, "\xEF\xBF\xBD\u2026"},
      {"a bound below the ellipsis", "abcdef", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = shortened(c.text, c.max);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(out.size(), c.max);
    EXPECT_TRUE(isValidUtf8(out));
  }
  // A long text costs only its head.
  EXPECT_EQ(shortened(std::string(50 << 20, '\xFF'), 300).size(), 300u);
}

TEST(Text, EqualsCanonically) {
  EXPECT_TRUE(equalsCanonically("caf\xC3\xA9", "cafe\xCC\x81"));
  EXPECT_TRUE(equalsCanonically("Halves", "Halves"));
  EXPECT_FALSE(equalsCanonically("Halves", "halves"));
  EXPECT_FALSE(equalsCanonically("caf\xC3\xA9", "cafe"));
}

TEST(Text, Trimmed) {
  struct Case {
    std::string_view text;
    std::string_view characters;
    const char* expected;
  };
  // The second column is the set of characters to strip. Trimming stops at the first character
  // outside it, so with spacesAndTabs "\t value\n" loses its front and keeps the line feed.
  const Case cases[] = {
      {"  Halves \t", asciiWhitespace, "Halves"},
      {"\r\n Grid 2 x 2\v\f\n", asciiWhitespace, "Grid 2 x 2"},  // inner spaces stay
      {" \t\n ", asciiWhitespace, ""},
      {"", asciiWhitespace, ""},
      {"x", asciiWhitespace, "x"},
      {"\t value\n", spacesAndTabs, "value\n"},  // line breaks stay
      {" caf\xC3\xA9 ", spacesAndTabs, "caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.text, c.characters), c.expected) << c.text;
}
