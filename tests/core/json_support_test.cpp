/*
 * Tests the JSON layer from both ends: parsing text and reading typed values out of its nodes,
 * then encoding values back to text. Reads inside a decode() callback report failure through the
 * Result that decode() returns, as an error with a kind and the path to the offending value.
 * Failures of the text itself are marked separately as invalid JSON. Encoding either gives text
 * the parser accepts or gives nothing.
 */
#include "core/json_support.hpp"

#include <cmath>
#include <gtest/gtest.h>

using namespace quire::json;
using Kind = DecodingError::Kind;

namespace {

// The dummy 0 gives decode() a value to return, as the reads are run for their errors alone. If
// decoding unexpectedly succeeds, that is recorded as a failure and an empty error is returned, so
// the remaining cases still run.
DecodingError errorOf(std::string_view bytes, const std::function<void(const Node&)>& read) {
  auto r = decode(bytes, [&](const Node& n) {
    read(n);
    return 0;
  });
  EXPECT_FALSE(r.ok()) << bytes;
  return r.ok() ? DecodingError{} : r.error();
}

}  // namespace

TEST(JsonDecode, TypedReadsRefuseWrongTypesAndRanges) {
  struct Case {
    const char* doc;
    std::function<void(const Node&)> read;
    Kind kind;
    std::vector<std::string> path;
  };
  // A value of the wrong JSON type is a typeMismatch. A number the target cannot hold is
  // dataCorrupted instead: 1.5 for an int, -1 for an unsigned type, and 4294967296, one more than
  // the largest uint32_t.
  const Case cases[] = {
      {R"({"a": 1.5})", [](const Node& n) { n.at("a").integer<int>(); }, Kind::dataCorrupted, {"a"}},
      {R"({"a": 4294967296})", [](const Node& n) { n.at("a").integer<uint32_t>(); }, Kind::dataCorrupted, {"a"}},
      {R"({"a": -1})", [](const Node& n) { n.at("a").integer<uint32_t>(); }, Kind::dataCorrupted, {"a"}},
      {R"({"a": "x"})", [](const Node& n) { n.at("a").number(); }, Kind::typeMismatch, {"a"}},
      {R"({"a": null})", [](const Node& n) { n.at("a").string(); }, Kind::valueNotFound, {"a"}},
      {R"({"b": 1})", [](const Node& n) { n.at("a"); }, Kind::keyNotFound, {}},
      {R"({"a": [1, "x"]})", [](const Node& n) { n.at("a").arrayOf<double>([](const Node& e) { return e.number(); }); },
       Kind::typeMismatch, {"a", "1"}},
      {R"([1])", [](const Node& n) { n.at("a"); }, Kind::typeMismatch, {}},
  };
  for (const auto& c : cases) {
    DecodingError e = errorOf(c.doc, c.read);
    EXPECT_EQ(e.kind, c.kind) << c.doc;
    EXPECT_EQ(e.codingPath, c.path) << c.doc;
    EXPECT_FALSE(e.description.empty());
  }
  // The path of a missing member stops at the object that was searched, so the name looked for has
  // to come from the key field.
  EXPECT_EQ(errorOf(R"({"b": 1})", [](const Node& n) { n.at("a"); }).key, "a");
}

TEST(JsonDecode, AcceptsWholeNumbersAndTellsNullFromMissing) {
  auto r = decode(R"({"i": 2.0, "u": 4294967295, "n": null, "d": 1e-3})", [](const Node& n) {
    EXPECT_EQ(n.at("i").integer<int>(), 2);
    EXPECT_EQ(n.at("u").integer<uint32_t>(), 4294967295u);
    // at() succeeds on a null that is present, while optional() treats null and missing alike.
    // Code that must tell the two apart has to use at().
    EXPECT_TRUE(n.at("n").isNull());
    EXPECT_FALSE(n.optional("n").has_value());
    EXPECT_FALSE(n.optional("missing").has_value());
    EXPECT_DOUBLE_EQ(n.at("d").number(), 0.001);
    return 1;
  });
  ASSERT_TRUE(r.ok());
}

TEST(JsonDecode, SyntaxErrorsAreMarkedInvalidJSON) {
  // The byte 0xFF cannot occur in UTF-8, so the last text is refused although its brackets and
  // quotes are in order.
  for (const char* bad : {"{", "", "nope", "{\"a\": \"\xff\"}"}) {
    auto r = parse(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(r.error().invalidJSON);
    EXPECT_EQ(r.error().kind, Kind::dataCorrupted);
  }
}

// Nesting past the limit is refused where it goes too deep, however long the
// rest; brackets inside texts are only text.
TEST(JsonDecode, NestingPastTheLimitIsRefusedWhereItGoesTooDeep) {
  const auto nested = [](size_t depth, const std::string& open, const std::string& close) {
    std::string out;
    for (size_t i = 0; i < depth; ++i) out += open;
    for (size_t i = 0; i < depth; ++i) out += close;
    return out;
  };
  EXPECT_TRUE(parse(nested(maxDepth, "[", "]")).ok());
  // The escaped quote does not end the text, so the bracket after it is still inside. A depth
  // count that overlooked the backslash would take that bracket for an array.
  EXPECT_TRUE(parse("[\"" + std::string(200, '[') + "\\\"[\"]").ok());
  // These texts have other faults as well: the long run of brackets is never closed, and the
  // innermost object has a key without a value. The depth error must be the one reported.
  for (const std::string& deep : {nested(maxDepth + 1, "[", "]"), std::string(4'000'000, '['),
                                  nested(maxDepth + 1, "{\"a\":", "}")}) {
    auto r = parse(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().invalidJSON);
    // Byte positions count from 1. With arrays, maxDepth brackets are allowed and the next byte is
    // the one refused; each object level takes the 5 bytes of {"a": before the refused brace.
    EXPECT_EQ(r.error().description,
              "arrays and objects nested deeper than " + std::to_string(maxDepth) + " levels at byte " +
                  std::to_string(deep[0] == '[' ? maxDepth + 1 : 5 * maxDepth + 1));
  }
}

TEST(JsonEncode, RefusesNonFiniteAndRepairsUtf8) {
  // JSON has no way to write NaN or infinity, so encoding gives nothing at all, even when the bad
  // number sits inside a nested object.
  Json j = {{"b", 1}, {"a", {{"x", std::nan("")}}}};
  EXPECT_FALSE(encode(j, Style::pretty).has_value());
  j["a"]["x"] = INFINITY;
  EXPECT_FALSE(encode(j, Style::compact).has_value());

  Json t = {{"title", std::string("ok\xff")}, {"a", 1}};
  auto text = encode(t, Style::compact);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "{\"a\":1,\"title\":\"ok\xEF\xBF\xBD\"}");  // keys sorted, U+FFFD in place
  // The parser refuses a raw 0xFF byte, so without the replacement character the encoder would
  // write a document that could not be read again.
  EXPECT_TRUE(parse(*text).ok());
}

TEST(JsonDecode, RectanglesAsPointAndSize) {
  auto r = decode(R"({"r": [[0.5, 0], [0.5, 1]]})", [](const Node& n) { return n.at("r").rect(); });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), quire::Rect(0.5, 0, 0.5, 1));
  // Whole values keep their ".0" when written, because the coordinates are stored as
  // floating-point numbers.
  EXPECT_EQ(encode(rectJson(r.value()), Style::compact).value(), "[[0.5,0.0],[0.5,1.0]]");

  struct Case {
    const char* doc;
    Kind kind;
    std::vector<std::string> path;
  };
  // A pair that is too short is reported at the index where the absent element belongs: [1] lacks
  // its second number, so the path ends in "1", "1".
  const Case cases[] = {
      {R"({"r": [[0, 0]]})", Kind::valueNotFound, {"r", "1"}},
      {R"({"r": [[0, 0], [1]]})", Kind::valueNotFound, {"r", "1", "1"}},
      {R"({"r": [[0, "x"], [1, 1]]})", Kind::typeMismatch, {"r", "0", "1"}},
      {R"({"r": {"x": 0}})", Kind::typeMismatch, {"r"}},
  };
  for (const auto& c : cases) {
    DecodingError e = errorOf(c.doc, [](const Node& n) { n.at("r").rect(); });
    EXPECT_EQ(e.kind, c.kind) << c.doc;
    EXPECT_EQ(e.codingPath, c.path) << c.doc;
  }
}

TEST(JsonDecode, UuidTextsInEitherCase) {
  const std::string upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  for (const char* doc : {R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
                          R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})"}) {
    auto r = decode(doc, [](const Node& n) { return n.at("id").uuid(); });
    ASSERT_TRUE(r.ok()) << doc;
    // Either case is accepted and the text comes back in upper case, so the same id always has one
    // spelling once read.
    EXPECT_EQ(r.value().string(), upper);
  }
  // The hyphens are required, and a text that is no UUID is dataCorrupted, while a number in its
  // place is a typeMismatch.
  const std::pair<const char*, Kind> bad[] = {
      {R"({"id": "E621E1F8C36C495A93FC0C247A3E6E5F"})", Kind::dataCorrupted},
      {R"({"id": ""})", Kind::dataCorrupted},
      {R"({"id": 7})", Kind::typeMismatch},
  };
  for (const auto& [doc, kind] : bad) {
    DecodingError e = errorOf(doc, [](const Node& n) { n.at("id").uuid(); });
    EXPECT_EQ(e.kind, kind) << doc;
    EXPECT_EQ(e.codingPath, std::vector<std::string>{"id"}) << doc;
  }
}
