/*
 * Checks that a Workspace survives the trip through JSON text and that bad documents are refused
 * with a precise error. Reading parses the text and hands it to Workspace::decode; writing goes
 * through encode to a JSON value and then through json::encode to text. Failures can arise at
 * either end: decoding reports a kind and a coding path, while writing gives no text for a number
 * JSON cannot hold.
 */
#include "core/workspace.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "core/json_edits.hpp"

using namespace quire;
using Kind = json::DecodingError::Kind;

namespace {

// A rect is a pair of pairs, [[x, y], [width, height]]. The second entry carries an empty title,
// which is valid, and a key the decoder doesn't know.
constexpr const char* sample = R"({"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "name": "Writing",
  "launchMissingApps": true, "entries": [
    {"bundleID": "org.example.editor", "appName": "Editor", "title": "draft.txt", "displayKey": "A",
     "rect": [[0, 0], [0.5, 1]]},
    {"bundleID": "org.example.browser", "appName": "Browser", "title": "", "displayKey": "B",
     "rect": [[0.5, 0.25], [0.5, 0.75]], "unknown": 1}]})";

Result<Workspace, json::DecodingError> read(std::string_view text) { return json::decode(text, Workspace::decode); }

}  // namespace

TEST(Workspace, ReadsAndWritesBack) {
  auto w = read(sample);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->name, "Writing");
  EXPECT_TRUE(w->launchMissingApps);
  ASSERT_EQ(w->entries.size(), 2u);
  EXPECT_EQ(w->entries[1].rect, Rect(0.5, 0.25, 0.5, 0.75));
  EXPECT_EQ(w->entries[1].title, "");

  const json::Json j = w->encode();
  EXPECT_EQ(j["id"], "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  // Unknown keys are accepted on reading but not kept, so they vanish from the written document.
  EXPECT_FALSE(j["entries"][1].contains("unknown"));
  auto back = read(json::encode(j, json::Style::pretty).value());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), w.value());
}

TEST(Workspace, MissingOrWrongKeysFailWithTheirPath) {
  struct Case {
    std::string pointer;  // JSON pointer of the member to drop or change
    std::optional<json::Json> value;
    Kind kind;
    std::vector<std::string> path;
  };
  // A missing key is reported with the path of the object that lacks it, so dropping
  // /entries/0/title gives entries, 0. A wrong value is reported with its own path. The flat rect
  // [1, 2, 3, 4] fails one level deeper, at element 0, where a pair was expected instead of a
  // number.
  const Case cases[] = {
      {"/entries/0/title", std::nullopt, Kind::keyNotFound, {"entries", "0"}},
      {"/entries/1/rect", std::nullopt, Kind::keyNotFound, {"entries", "1"}},
      {"/name", std::nullopt, Kind::keyNotFound, {}},
      {"/launchMissingApps", std::nullopt, Kind::keyNotFound, {}},
      {"/launchMissingApps", json::Json(1), Kind::typeMismatch, {"launchMissingApps"}},
      {"/entries/0/title", json::Json(nullptr), Kind::valueNotFound, {"entries", "0", "title"}},
      {"/entries/1/rect", json::Json::array({1, 2, 3, 4}), Kind::typeMismatch, {"entries", "1", "rect", "0"}},
      {"/entries", json::Json::object(), Kind::typeMismatch, {"entries"}},
      {"/id", json::Json("0F1E2D3C"), Kind::dataCorrupted, {"id"}},
  };
  for (const auto& c : cases) {
    // With nullopt the member is dropped, otherwise it is replaced. The sample itself stays
    // unchanged, so each row has exactly one defect.
    const std::string doc = fixtures::editedJson(sample, c.pointer, c.value);
    auto r = read(doc);
    ASSERT_FALSE(r.ok()) << c.pointer;
    EXPECT_EQ(r.error().kind, c.kind) << c.pointer;
    EXPECT_EQ(r.error().codingPath, c.path) << c.pointer;
  }
}

TEST(Workspace, WritingRefusesNaNAndRepairsInvalidUtf8) {
  Workspace w{Uuid::random(), "Mixed", {}, false};
  // FF and FE can't occur in UTF-8. Each becomes its own U+FFFD when written, so the title comes
  // back with two of them and the write still succeeds.
  w.entries.push_back({"org.example.term", "Term", std::string("log \xff\xfe tail"), "A", Rect(0, 0, 1, 1)});
  auto text = json::encode(w.encode(), json::Style::pretty);
  ASSERT_TRUE(text.has_value());
  auto back = read(*text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->entries[0].title, "log \xEF\xBF\xBD\xEF\xBF\xBD tail");

  // JSON has no notation for NaN. The width is the sole change since the successful write above.
  w.entries[0].rect.size.width = std::nan("");
  EXPECT_FALSE(json::encode(w.encode(), json::Style::pretty).has_value());
}
