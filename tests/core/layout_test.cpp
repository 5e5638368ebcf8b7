/*
 * Checks how a layout turns unit zones into screen rectangles, what the built-in layouts contain,
 * when two layouts are equal, and how they are read from and written to JSON. Tables of cases
 * drive much of this: a loop feeds an input to the layout code and prints the case's text when the
 * answer differs. The helpers build layouts with a fresh random id, so tests that compare whole
 * layouts with expected ones fix the id themselves. Decoding goes through decodeAs, which yields
 * either a value or an error with a kind and a path.
 */
#include "core/layout.hpp"

#include <gtest/gtest.h>

#include "grid_printers.hpp"

using quire::GridSpec;
using quire::Layout;
using quire::Rect;
using quire::Uuid;
using quire::Zone;
using quire::ZoneFrames;
using quire::json::DecodingError;

namespace {

Layout gridLayout(GridSpec grid, double gap = 8) { return Layout(Uuid::random(), "Test", std::move(grid), gap); }
// The zones keep their order and repeated ids on the way in, which the sorting and duplicate cases
// depend on.
Layout canvasLayout(std::vector<Zone> zones, double gap = 8) {
  return Layout(Uuid::random(), "Test", Layout::Kind::canvas(std::move(zones)), gap);
}

// T must have a static decode that takes a Node. The caller names the type, as in
// decodeAs<Layout::Kind>, because it can't be deduced from the text.
template <class T>
quire::Result<T, DecodingError> decodeAs(std::string_view doc) {
  return quire::json::decode(doc, [](const quire::json::Node& n) { return T::decode(n); });
}

std::string describe(const ZoneFrames& frames) {
  std::string s;
  for (const auto& [id, r] : frames) s += std::to_string(id) + ": " + quire::toString(r) + "  ";
  return s;
}

}  // namespace

TEST(Layout, ZoneFrames) {
  struct Case {
    const char* what;
    Layout layout;
    Rect visible;
    // An expected null frame means that nothing is left of the zone once the gap is taken off:
    // 0.005 of a width of 992 is 4.96, less than the gap of 8. The zone's id still appears in the
    // result.
    ZoneFrames frames;
  };
  const Rect screen(0, 0, 1000, 800);
  // The numbers follow from insetting the visible frame by half the gap, scaling the unit zones
  // into it, and insetting the zones by half the gap again. With a gap of 8 the left half runs
  // from 4 to 500 and becomes 8 to 496, so the margin at the screen's edge equals the space
  // between zones. Edges round outward: the middle third, 338.67 to 661.33, becomes 338 to 662,
  // which is 324 wide.
  const Case cases[] = {
      {"halves", gridLayout(GridSpec::evenColumns(2)), screen,
       {{0, Rect(8, 8, 488, 784)}, {1, Rect(504, 8, 488, 784)}}},
      {"thirds round outward", gridLayout(GridSpec::evenColumns(3)), screen,
       {{0, Rect(8, 8, 323, 784)}, {1, Rect(338, 8, 324, 784)}, {2, Rect(669, 8, 323, 784)}}},
      {"top row is higher on the screen", gridLayout(GridSpec::evenRows(2)), screen,
       {{0, Rect(8, 404, 984, 388)}, {1, Rect(8, 8, 984, 388)}}},
      {"visible frame away from the origin", gridLayout(GridSpec::evenColumns(2)), Rect(100, 50, 1000, 800),
       {{0, Rect(108, 58, 488, 784)}, {1, Rect(604, 58, 488, 784)}}},
      {"no gap: frames meet, overlapping by a point after rounding", gridLayout(GridSpec::evenColumns(3), 0), screen,
       {{0, Rect(0, 0, 334, 800)}, {1, Rect(333, 0, 334, 800)}, {2, Rect(666, 0, 334, 800)}}},
      {"empty canvas", canvasLayout({}), screen, {}},
      {"zone smaller than the gap is null", canvasLayout({{3, Rect(0, 0, 0.005, 0.5)}, {4, Rect(0.5, 0, 0.5, 1)}}),
       screen, {{3, Rect::null()}, {4, Rect(504, 8, 488, 784)}}},
      {"gap wider than the display", gridLayout(GridSpec::evenColumns(2), 40), Rect(0, 0, 30, 30),
       {{0, Rect::null()}, {1, Rect::null()}}},
      {"canvas zones outside the square and flipped", canvasLayout({{0, Rect(-0.5, 0, 1, 1)}, {1, Rect(1, 1, -0.5, -1)}}),
       screen, {{0, Rect(-488, 8, 984, 784)}, {1, Rect(504, 8, 488, 784)}}},
      {"repeated ids: the last in the list wins",
       canvasLayout({{1, Rect(0, 0, 1, 1)}, {0, Rect(0, 0, 0.5, 1)}, {1, Rect(0.5, 0, 0.5, 1)}}), screen,
       {{0, Rect(8, 8, 488, 784)}, {1, Rect(504, 8, 488, 784)}}},
  };
  for (const auto& c : cases) {
    ZoneFrames frames = c.layout.zoneFrames(c.visible);
    EXPECT_EQ(frames, c.frames) << c.what << "\n got " << describe(frames);
    // Null is accepted apart from finite frames because it is the answer for a zone without room;
    // a NaN or infinite edge in another frame would fail here.
    for (const auto& [id, r] : frames) EXPECT_TRUE(r.isNull() || r.isFinite()) << c.what;
  }
}

TEST(Layout, UnitZonesAscendingAndStable) {
  // Two zones share id 5 and stand out of order. Sorting by id has to keep the larger one first,
  // since a repeated id takes its frame from the last zone in the list.
  Layout canvas = canvasLayout({{5, Rect(0, 0, 1, 1)}, {2, Rect(0, 0, 0.5, 0.5)}, {5, Rect(0, 0, 0.2, 0.2)}});
  EXPECT_EQ(canvas.unitZones(),
            (std::vector<Zone>{{2, Rect(0, 0, 0.5, 0.5)}, {5, Rect(0, 0, 1, 1)}, {5, Rect(0, 0, 0.2, 0.2)}}));
  EXPECT_EQ(gridLayout(GridSpec::priority()).unitZones(), GridSpec::priority().unitZones());
}

TEST(Layout, BuiltIns) {
  struct Expected {
    const char* name;
    GridSpec grid;
  };
  // Order matters: the loop pairs these rows with the templates by index.
  const Expected expected[] = {
      {"Halves", GridSpec::evenColumns(2)},
      {"Thirds", GridSpec::evenColumns(3)},
      {"Priority (¼ ½ ¼)", GridSpec{{1.0}, {0.25, 0.5, 0.25}, {{0, 1, 2}}}},
      {"Grid 2×2", GridSpec{{0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {2, 3}}}},
      {"Grid 2×3", GridSpec::evenGrid(2, 3)},
      {"Rows ×2", GridSpec{{0.5, 0.5}, {1.0}, {{0}, {1}}}},
  };
  std::vector<Layout> templates = Layout::templates();
  // A wrong count has to stop the test here, or the loop could read past the end of the expected
  // rows.
  ASSERT_EQ(templates.size(), std::size(expected));
  // A set drops duplicates, so its size equals the number of templates just when their ids all
  // differ.
  std::set<Uuid> ids;
  for (size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i].name, expected[i].name);
    // Must stop the test on null, because the next check dereferences the pointer.
    ASSERT_NE(templates[i].kind.gridSpec(), nullptr) << expected[i].name;
    EXPECT_EQ(*templates[i].kind.gridSpec(), expected[i].grid) << expected[i].name;
    EXPECT_EQ(templates[i].gap, 8);
    ids.insert(templates[i].id);
  }
  EXPECT_EQ(ids.size(), templates.size());
  EXPECT_NE(Layout::templates()[0], Layout::templates()[0]);  // new ids every call

  Layout ultrawide = Layout::ultrawide();
  EXPECT_EQ(ultrawide.name, "Ultrawide Focus (½ centre, ¼ corners)");
  EXPECT_EQ(ultrawide.name, Layout::ultrawideName);
  EXPECT_EQ(ultrawide.gap, 8);
  // Zone 1 appears in both rows of the middle column, so it is one zone of full height, with zones
  // 0 and 3 stacked on its left and 2 and 4 on its right.
  EXPECT_EQ(ultrawide.kind, Layout::Kind::grid(GridSpec{{0.5, 0.5}, {0.25, 0.5, 0.25}, {{0, 1, 2}, {3, 1, 4}}}));
  EXPECT_NE(ultrawide.id, Layout::ultrawide().id);
  EXPECT_EQ(Layout::ultrawideAspectThreshold, 2.6);
  // Ids here run from 0 without gaps, so index 1 in the ascending list is zone 1: it starts after
  // the first 0.25 and is 0.5 wide.
  EXPECT_EQ(ultrawide.unitZones()[1], (Zone{1, Rect(0.25, 0, 0.5, 1)}));
}

TEST(Layout, Equality) {
  const Uuid id = Uuid::random();
  // The name ends in a single code point for the accented e. The equivalent name below spells it
  // as a plain e followed by a combining accent, so comparing bytes would call the two different.
  const Layout base(id, "caf\xC3\xA9", GridSpec::evenColumns(2), 8);
  struct Case {
    const char* what;
    Layout other;
    bool equal;
  };
  // These rows differ from the base in one respect at a time. The canvas row shows that the kind
  // counts even when the unit zones are the same.
  const Case cases[] = {
      {"same", base, true},
      {"canonically equivalent name", Layout(id, "cafe\xCC\x81", GridSpec::evenColumns(2), 8.0), true},
      {"name differs in case", Layout(id, "CAF\xC3\x89", GridSpec::evenColumns(2), 8), false},
      {"other id", Layout(Uuid::random(), "caf\xC3\xA9", GridSpec::evenColumns(2), 8), false},
      {"other gap", Layout(id, "caf\xC3\xA9", GridSpec::evenColumns(2), 6), false},
      {"other grid", Layout(id, "caf\xC3\xA9", GridSpec::evenColumns(3), 8), false},
      {"canvas of the same zones", Layout(id, "caf\xC3\xA9", Layout::Kind::canvas(GridSpec::evenColumns(2).unitZones()), 8),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(base == c.other, c.equal) << c.what;

  auto canvas = [](std::vector<Zone> zones) { return Layout::Kind::canvas(std::move(zones)); };
  const Zone a{1, Rect(0, 0, 0.5, 1)};
  const Zone b{2, Rect(0.5, 0, 0.5, 1)};
  EXPECT_EQ(canvas({a, b}), canvas({a, b}));
  EXPECT_NE(canvas({a, b}), canvas({b, a}));  // pair by pair, in order
  EXPECT_NE(canvas({a}), canvas({a, a}));
  // A rectangle with negative sizes covers the same area as its standard form: from 1 back by 1 is
  // 0 to 1 on both axes.
  EXPECT_EQ((Zone{1, Rect(1, 1, -1, -1)}), (Zone{1, Rect(0, 0, 1, 1)}));  // geometric rectangles
  EXPECT_NE((Zone{1, Rect(0, 0, 1, 1)}), (Zone{2, Rect(0, 0, 1, 1)}));
}

TEST(LayoutJson, KindDecoding) {
  // Grid takes precedence when both keys are present. The canvas entry has no rect and would fail
  // if it were decoded, so success shows that it doesn't count. The cells are numbered [1, 0], yet
  // the result equals evenColumns(2), which is written as [0, 1].
  auto grid = decodeAs<Layout::Kind>(
      R"({"canvas": [{"id": 0}], "grid": {"rows": [1], "columns": [0.5, 0.5], "cells": [[1, 0]]}})");
  ASSERT_TRUE(grid.ok()) << grid.error().description;
  EXPECT_EQ(grid.value(), Layout::Kind::grid(GridSpec::evenColumns(2)));

  auto empty = decodeAs<Layout::Kind>(R"({"canvas": []})");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), Layout::Kind::canvas({}));

  // A null grid counts as absent, so decoding falls through to the canvas. A rect is written as
  // origin then size: [[0.5, 0], [0.5, 1]].
  auto nullGrid = decodeAs<Layout::Kind>(R"({"grid": null, "canvas": [{"id": 4, "rect": [[0.5, 0], [0.5, 1]]}]})");
  ASSERT_TRUE(nullGrid.ok());
  EXPECT_EQ(nullGrid.value(), Layout::Kind::canvas({{4, Rect(0.5, 0, 0.5, 1)}}));

  using Kind = DecodingError::Kind;
  struct Case {
    const char* doc;
    Kind kind;
    std::vector<std::string> path;
    std::string description;
  };
  // Array positions enter the path as decimal text. A missing key is reported at the object that
  // lacks it, so the path stops at "0", while a bad value is reported at its own key. An invalid
  // grid is an error even beside a valid canvas: its columns add up to 0.7 and there is no
  // fallback.
  const Case cases[] = {
      {R"({})", Kind::dataCorrupted, {}, "Layout kind must be \"grid\" or \"canvas\""},
      {R"({"grid": {"rows": [1], "columns": [0.7], "cells": [[0]]}, "canvas": []})", Kind::dataCorrupted, {"grid"},
       "Invalid grid: rows and columns must each add up to 1, cells must be rows × columns, and every zone must be a "
       "rectangle"},
      {R"({"canvas": [{"rect": [[0, 0], [1, 1]]}]})", Kind::keyNotFound, {"canvas", "0"}, ""},
      {R"({"canvas": [{"id": 1.5, "rect": [[0, 0], [1, 1]]}]})", Kind::dataCorrupted, {"canvas", "0", "id"}, ""},
      {R"({"canvas": {"id": 1}})", Kind::typeMismatch, {"canvas"}, ""},
  };
  for (const auto& c : cases) {
    auto r = decodeAs<Layout::Kind>(c.doc);
    ASSERT_FALSE(r.ok()) << c.doc;
    EXPECT_EQ(r.error().kind, c.kind) << c.doc;
    EXPECT_EQ(r.error().codingPath, c.path) << c.doc;
    // An empty description in the table means that the text is not compared.
    if (!c.description.empty()) {
      EXPECT_EQ(r.error().description, c.description) << c.doc;
    }
  }
}

TEST(LayoutJson, LayoutRoundTripAndErrors) {
  // A fixed id lets the encoded text be compared literally.
  const Uuid id = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  // The canvas lists id 5 before id 2 and reaches outside the unit square. Canvas equality depends
  // on order, so the round trip must neither sort nor clamp the zones.
  const Layout layouts[] = {
      Layout(id, "Halves", GridSpec::evenColumns(2), 8),
      Layout(id, "Free", Layout::Kind::canvas({{5, Rect(0.1, 0.2, 0.3, 0.4)}, {2, Rect(-1, 0, 2, 1)}}), 0),
  };
  for (const Layout& l : layouts) {
    auto text = quire::json::encode(l.encode(), quire::json::Style::compact);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\"0F8FAD5B-D9CB-469F-A165-70867728950E\""), std::string::npos) << *text;
    auto back = decodeAs<Layout>(*text);
    ASSERT_TRUE(back.ok()) << *text;
    EXPECT_EQ(back.value(), l);
  }
  // Pins the exact text: keys in alphabetical order, no spaces, whole doubles written with ".0"
  // and cell numbers without it.
  EXPECT_EQ(quire::json::encode(layouts[0].encode(), quire::json::Style::compact).value(),
            R"({"gap":8.0,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","kind":{"grid":{"cells":[[0,1]],)"
            R"("columns":[0.5,0.5],"rows":[1.0]}},"name":"Halves"})");

  // Ids are read in either letter case, though they are written in capitals.
  auto lower = decodeAs<Layout>(
      R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "x", "kind": {"canvas": []}, "gap": 4})");
  ASSERT_TRUE(lower.ok());
  EXPECT_EQ(lower.value().id, id);

  using Kind = DecodingError::Kind;
  struct Case {
    const char* doc;
    Kind kind;
    std::vector<std::string> path;
  };
  // A missing gap and a null gap are different errors: the first is keyNotFound with an empty
  // path, the second valueNotFound at "gap". An error inside kind carries the outer key in its
  // path.
  const Case cases[] = {
      {R"({"id": "nope", "name": "x", "kind": {"canvas": []}, "gap": 4})", Kind::dataCorrupted, {"id"}},
      {R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "x", "kind": {"canvas": []}})", Kind::keyNotFound, {}},
      {R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": 3, "kind": {"canvas": []}, "gap": 4})",
       Kind::typeMismatch, {"name"}},
      {R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "x", "kind": {}, "gap": 4})", Kind::dataCorrupted,
       {"kind"}},
      {R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "x", "kind": {"canvas": []}, "gap": null})",
       Kind::valueNotFound, {"gap"}},
  };
  for (const auto& c : cases) {
    auto r = decodeAs<Layout>(c.doc);
    ASSERT_FALSE(r.ok()) << c.doc;
    EXPECT_EQ(r.error().kind, c.kind) << c.doc;
    EXPECT_EQ(r.error().codingPath, c.path) << c.doc;
  }
}
