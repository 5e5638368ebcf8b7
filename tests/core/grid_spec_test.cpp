/*
 * Covers the grid value itself: which grids are valid, how they are brought into normal form, what
 * the ready-made constructors build, how zones map to unit rectangles, and the JSON form. Validity
 * comes first in that chain, since make() and decoding refuse an invalid grid and normalise a
 * valid one. A grid built directly from its three lists is neither checked nor normalised, which
 * lets the tests hold invalid and unnormalised grids.
 */
#include "core/grid_spec.hpp"

#include <gtest/gtest.h>

#include "grid_printers.hpp"

using quire::GridSpec;
using quire::Rect;
using quire::Zone;
using quire::json::DecodingError;
using Cells = std::vector<std::vector<int64_t>>;

namespace {

// Goes through the whole path from text, parsing and then reading the root node as a grid, so
// syntax, type and grid errors all arrive in the same Result.
quire::Result<GridSpec, DecodingError> decodeGrid(std::string_view doc) {
  return quire::json::decode(doc, [](const quire::json::Node& n) { return GridSpec::decode(n); });
}

}  // namespace

TEST(GridSpec, Validity) {
  struct Case {
    const char* what;
    GridSpec grid;
    bool valid;
  };
  // The sums 0.9995 and 0.998 fall on either side of the tolerance. A zone must fill its bounding
  // box: in {0, 1, 0} zone 0 has 2 cells in a box of 3, and the L-shaped zone has 3 cells in a box
  // of 4. Ids are mere labels here, so gaps and negative numbers are allowed.
  const Case cases[] = {
      {"one cell", {{1.0}, {1.0}, {{0}}}, true},
      {"sum just inside tolerance", {{0.5, 0.4995}, {1.0}, {{0}, {1}}}, true},
      {"sum outside tolerance", {{0.5, 0.498}, {1.0}, {{0}, {1}}}, false},
      {"columns sum too large", {{1.0}, {0.5, 0.502}, {{0, 1}}}, false},
      {"zero fraction", {{1.0, 0.0}, {1.0}, {{0}, {1}}}, false},
      {"negative fraction", {{1.5, -0.5}, {1.0}, {{0}, {1}}}, false},
      {"NaN fraction", {{std::nan("")}, {1.0}, {{0}}}, false},
      {"no rows", {{}, {1.0}, {}}, false},
      {"no columns", {{1.0}, {}, {{}}}, false},
      {"row one entry short", {{0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {2}}}, false},
      {"too few rows of cells", {{0.5, 0.5}, {1.0}, {{0}}}, false},
      {"zone split in two places", {{1.0}, {0.25, 0.5, 0.25}, {{0, 1, 0}}}, false},
      {"crossed zones", {{0.5, 0.5}, {0.5, 0.5}, {{0, 1}, {1, 0}}}, false},
      {"L-shaped zone", {{0.5, 0.5}, {0.5, 0.5}, {{0, 0}, {0, 1}}}, false},
      {"ids with gaps and negatives", {{0.5, 0.5}, {0.5, 0.5}, {{-4, -4}, {9, 2}}}, true},
      {"not normalised but valid", {{0.5, 0.5}, {1.0}, {{3}, {3}}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.grid.isValid(), c.valid) << c.what;
    // make() must agree with isValid() on each case, returning nothing for exactly the grids that
    // fail.
    EXPECT_EQ(GridSpec::make(c.grid.rows, c.grid.columns, c.grid.cells).has_value(), c.valid) << c.what;
  }
}

TEST(GridSpec, Normalisation) {
  struct Case {
    const char* what;
    GridSpec in;
    GridSpec out;
  };
  // Neighbouring tracks with the same cells throughout are joined and their fractions added, then
  // ids are numbered from 0 as they first appear. For the run of three, {1, 1, 1, 0} with four
  // columns of 0.25 becomes {1, 0} with 0.75 and 0.25, and renumbering turns that into {0, 1}. A
  // column pair that differs in even one row has to stay, or a zone border would vanish.
  const Case cases[] = {
      {"identical columns merge", {{1.0}, {0.25, 0.25, 0.5}, {{7, 7, 3}}}, {{1.0}, {0.5, 0.5}, {{0, 1}}}},
      {"identical rows merge", {{0.5, 0.5}, {1.0}, {{4}, {4}}}, {{1.0}, {1.0}, {{0}}}},
      {"a run of three columns merges into the first",
       {{1.0}, {0.25, 0.25, 0.25, 0.25}, {{1, 1, 1, 0}}},
       {{1.0}, {0.75, 0.25}, {{0, 1}}}},
      {"columns before rows",
       {{0.5, 0.5}, {0.5, 0.5}, {{2, 2}, {2, 2}}},
       {{1.0}, {1.0}, {{0}}}},
      {"columns differing in one row stay",
       {{0.5, 0.5}, {0.5, 0.5}, {{5, 5}, {2, 3}}},
       {{0.5, 0.5}, {0.5, 0.5}, {{0, 0}, {1, 2}}}},
      {"renumbered in reading order", {{1.0}, {0.5, 0.5}, {{1, 0}}}, {{1.0}, {0.5, 0.5}, {{0, 1}}}},
      {"negative ids renumbered",
       {{0.5, 0.5}, {0.5, 0.5}, {{-4, -4}, {9, 2}}},
       {{0.5, 0.5}, {0.5, 0.5}, {{0, 0}, {1, 2}}}},
      {"already normalised", GridSpec::ultrawideGrid(), GridSpec::ultrawideGrid()},
  };
  for (const auto& c : cases) {
    GridSpec g = c.in;
    g.normalize();
    EXPECT_EQ(g, c.out) << c.what;
    // make() takes the same unnormalised input and must end at the same grid, so callers need no
    // separate normalize() after it.
    EXPECT_EQ(GridSpec::make(c.in.rows, c.in.columns, c.in.cells), c.out) << c.what;
  }
}

TEST(GridSpec, NormalisesLargeHandEditedGrids) {
  // Tens of thousands of identical columns: each merge must not rebuild the table.
  const size_t n = 40000;
  GridSpec wide{{0.5, 0.5}, std::vector<double>(n, 1.0 / n), Cells{std::vector<int64_t>(n, 6), std::vector<int64_t>(n, 6)}};
  ASSERT_TRUE(wide.isValid());
  wide.normalize();
  EXPECT_EQ(wide.columns.size(), 1u);
  EXPECT_EQ(wide.rows, std::vector<double>{1.0});
  EXPECT_EQ(wide.cells, Cells{{0}});
  // 1/40000 has no exact binary form, and adding it up 40000 times gathers rounding error. The two
  // rows of 0.5 add up exactly, which is why they are compared without a margin.
  EXPECT_NEAR(wide.columns[0], 1.0, 1e-9);

  // Many zones, every one a rectangle: validation must count, not rescan.
  GridSpec tall = GridSpec::evenRows(30000);
  EXPECT_TRUE(tall.isValid());
  tall.cells[29999][0] = 0;  // zone 0 now occurs at the top and the bottom
  // Zone 0 now has 2 cells in a bounding box of 30000, so comparing its cell count with the box
  // area is enough to refuse the grid.
  EXPECT_FALSE(tall.isValid());
}

TEST(GridSpec, Constructors) {
  struct Case {
    const char* what;
    GridSpec built;
    GridSpec expected;
  };
  const double third = 1.0 / 3;
  // Counts below 1 are raised to 1, so a constructor gives a usable grid for zero and negative
  // arguments too.
  const Case cases[] = {
      {"evenColumns 2", GridSpec::evenColumns(2), {{1.0}, {0.5, 0.5}, {{0, 1}}}},
      {"evenColumns 0 is one column", GridSpec::evenColumns(0), {{1.0}, {1.0}, {{0}}}},
      {"evenColumns -3 is one column", GridSpec::evenColumns(-3), {{1.0}, {1.0}, {{0}}}},
      {"evenRows 3", GridSpec::evenRows(3), {{third, third, third}, {1.0}, {{0}, {1}, {2}}}},
      {"evenGrid 2x3", GridSpec::evenGrid(2, 3), {{0.5, 0.5}, {third, third, third}, {{0, 1, 2}, {3, 4, 5}}}},
      {"evenGrid 0x0", GridSpec::evenGrid(0, 0), {{1.0}, {1.0}, {{0}}}},
      {"priority", GridSpec::priority(), {{1.0}, {0.25, 0.5, 0.25}, {{0, 1, 2}}}},
      {"ultrawide", GridSpec::ultrawideGrid(), {{0.5, 0.5}, {0.25, 0.5, 0.25}, {{0, 1, 2}, {3, 1, 4}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.built, c.expected) << c.what;
    EXPECT_TRUE(c.built.isValid()) << c.what;
    // The constructors must already return the normal form. If normalising changed one of their
    // grids, a saved copy would read back as a different value.
    GridSpec normalised = c.built;
    normalised.normalize();
    EXPECT_EQ(normalised, c.built) << c.what;
  }
}

TEST(GridSpec, ZonesAndBlocks) {
  // Ids 0 and 2 are in use and 1 is skipped. zoneCount() still gives 3, the highest id plus one,
  // whereas unitZones() lists the two zones that exist.
  GridSpec sparse{{1.0}, {0.5, 0.5}, {{0, 2}}};
  EXPECT_EQ(sparse.zoneCount(), 3);
  EXPECT_EQ(sparse.unitZones(), (std::vector<Zone>{{0, Rect(0, 0, 0.5, 1)}, {2, Rect(0.5, 0, 0.5, 1)}}));
  EXPECT_EQ(GridSpec{}.zoneCount(), 0);
  EXPECT_TRUE(GridSpec{}.unitZones().empty());

  EXPECT_EQ(GridSpec::priority().unitZones(),
            (std::vector<Zone>{{0, Rect(0, 0, 0.25, 1)}, {1, Rect(0.25, 0, 0.5, 1)}, {2, Rect(0.75, 0, 0.25, 1)}}));

  GridSpec ultra = GridSpec::ultrawideGrid();
  // A block holds the row range, then the column range, each without its end index. Zone 1 fills
  // the middle column across both rows: rows 0 to 2, columns 1 to 2.
  EXPECT_EQ(ultra.boundingBox(1), (GridSpec::Block{{0, 2}, {1, 2}}));
  EXPECT_EQ(ultra.boundingBox(4), (GridSpec::Block{{1, 2}, {2, 3}}));
  EXPECT_FALSE(ultra.boundingBox(5).has_value());
  // The origin is the sum of the tracks before the block and the size is the sum of those in it: x
  // is 0.25, the width 0.5, and both rows give height 1.
  EXPECT_EQ(ultra.unitRect({0, 2}, {1, 2}), Rect(0.25, 0, 0.5, 1));
  EXPECT_EQ(ultra.unitRect({1, 2}, {2, 3}), Rect(0.75, 0.5, 0.25, 0.5));
  EXPECT_EQ(ultra.unitZones().size(), 5u);

  // Sums run from 0 in index order, so a zone's edge is exactly the line's position.
  GridSpec thirds = GridSpec::evenColumns(3);
  EXPECT_EQ(thirds.unitRect({0, 1}, {2, 3}).origin.x, thirds.dividerPositions(GridSpec::Axis::vertical)[1]);
}

TEST(GridSpec, AxisText) {
  EXPECT_EQ(quire::toString(GridSpec::Axis::vertical), "vertical");
  EXPECT_EQ(quire::toString(GridSpec::Axis::horizontal), "horizontal");
  EXPECT_EQ(quire::axisFromString("horizontal"), GridSpec::Axis::horizontal);
  // Matching is case-sensitive; the capitalised spelling is refused instead of being read as
  // vertical.
  EXPECT_EQ(quire::axisFromString("Vertical"), std::nullopt);
}

TEST(GridSpecJson, DecodesAndNormalises) {
  struct Case {
    const char* doc;
    GridSpec expected;
  };
  // Member order does not matter, unknown members are skipped, and 3.0 counts as a whole number
  // for an id. Normalising happens as part of decoding, so the ids and track counts of the text
  // need not survive.
  const Case cases[] = {
      {R"({"rows": [1], "columns": [0.5, 0.5], "cells": [[0, 1]]})", GridSpec::evenColumns(2)},
      {R"({"cells": [[4], [4]], "columns": [1], "rows": [0.5, 0.5]})", {{1.0}, {1.0}, {{0}}}},
      {R"({"rows": [1], "columns": [0.5, 0.5], "cells": [[1, 0]]})", {{1.0}, {0.5, 0.5}, {{0, 1}}}},
      {R"({"rows": [1], "columns": [1], "cells": [[3.0]], "extra": true})", {{1.0}, {1.0}, {{0}}}},
  };
  for (const auto& c : cases) {
    auto r = decodeGrid(c.doc);
    ASSERT_TRUE(r.ok()) << c.doc << ": " << r.error().description;
    EXPECT_EQ(r.value(), c.expected) << c.doc;
  }
}

TEST(GridSpecJson, Errors) {
  using Kind = DecodingError::Kind;
  const std::string invalid =
      "Invalid grid: rows and columns must each add up to 1, cells must be rows × columns, and every zone must be a "
      "rectangle";
  struct Case {
    const char* doc;
    Kind kind;
    std::vector<std::string> path;
    std::string description;  // empty: not checked
  };
  // The path shows which stage failed. A wrong type or a fractional id is reported at the element
  // itself, a null at its member, and a missing member at the object that lacks it. Bad sums or
  // shapes concern the grid as a whole, so at the top level their path is empty.
  const Case cases[] = {
      {R"({"rows": [0.5, 0.498], "columns": [1], "cells": [[0], [1]]})", Kind::dataCorrupted, {}, invalid},
      {R"({"rows": [1], "columns": [0.5, 0.5], "cells": [[0, 1, 2]]})", Kind::dataCorrupted, {}, invalid},
      {R"({"rows": [1], "columns": [0.25, 0.5, 0.25], "cells": [[0, 1, 0]]})", Kind::dataCorrupted, {}, ""},
      {R"({"columns": [1], "cells": [[0]]})", Kind::keyNotFound, {}, ""},
      {R"({"rows": [1], "columns": [1]})", Kind::keyNotFound, {}, ""},
      {R"({"rows": [1], "columns": ["1"], "cells": [[0]]})", Kind::typeMismatch, {"columns", "0"}, ""},
      {R"({"rows": [1], "columns": [1], "cells": [[0.5]]})", Kind::dataCorrupted, {"cells", "0", "0"}, ""},
      {R"({"rows": [1], "columns": [1], "cells": null})", Kind::valueNotFound, {"cells"}, ""},
  };
  for (const auto& c : cases) {
    auto r = decodeGrid(c.doc);
    ASSERT_FALSE(r.ok()) << c.doc;
    EXPECT_EQ(r.error().kind, c.kind) << c.doc;
    EXPECT_EQ(r.error().codingPath, c.path) << c.doc;
    if (!c.description.empty()) {
      EXPECT_EQ(r.error().description, c.description) << c.doc;
    }
  }

  // Inside a larger document the error names the grid object's path.
  auto nested = quire::json::decode(R"({"layouts": [{"grid": {"rows": [2], "columns": [1], "cells": [[0]]}}]})",
                                    [](const quire::json::Node& n) {
                                      return GridSpec::decode(n.at("layouts").array()[0].at("grid"));
                                    });
  ASSERT_FALSE(nested.ok());
  // The fraction 2 is a proper number and fails just the check on the sum, so the path ends at the
  // grid object and does not go on to "rows".
  EXPECT_EQ(nested.error().codingPath, (std::vector<std::string>{"layouts", "0", "grid"}));
  EXPECT_EQ(nested.error().description, invalid);
}

TEST(GridSpecJson, EncodesAsHeldAndRoundTrips) {
  // Encoding writes the grid as it stands, with both rows and id 3. Decoding this text would give
  // a single row with id 0.
  GridSpec notNormalised{{0.5, 0.5}, {1.0}, {{3}, {3}}};
  EXPECT_EQ(quire::json::encode(notNormalised.encode(), quire::json::Style::compact).value(),
            R"({"cells":[[3],[3]],"columns":[1.0],"rows":[0.5,0.5]})");
  // These grids are already in normal form, which is what makes an exact round trip possible. The
  // thirds and sevenths also require numbers to be written with enough digits to read back as the
  // same double.
  for (const GridSpec& g : {GridSpec::evenGrid(2, 3), GridSpec::ultrawideGrid(), GridSpec::evenRows(7)}) {
    auto text = quire::json::encode(g.encode(), quire::json::Style::pretty);
    ASSERT_TRUE(text.has_value());
    auto back = decodeGrid(*text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), g);
  }
}
