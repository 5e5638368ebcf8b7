/*
 * Checks the text form of Uuid in both directions and the fixed digits of random ones. Parsing
 * takes either letter case, and output is upper case.
 */
#include "core/uuid.hpp"

#include <gtest/gtest.h>

using quire::Uuid;

TEST(Uuid, TextFormRoundTripsUpperCase) {
  auto u = Uuid::parse("0e8f5b7a-1c2d-4e3f-8a9b-0c1d2e3f4a5b");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->string(), "0E8F5B7A-1C2D-4E3F-8A9B-0C1D2E3F4A5B");
  EXPECT_EQ(Uuid::parse(u->string()), u);
}

TEST(Uuid, RefusesOtherForms) {
  for (const char* bad : {"", "0E8F5B7A1C2D4E3F8A9B0C1D2E3F4A5B", "0E8F5B7A-1C2D-4E3F-8A9B-0C1D2E3F4A5",
                          "0E8F5B7A-1C2D-4E3F-8A9B-0C1D2E3F4A5G", "{0E8F5B7A-1C2D-4E3F-8A9B-0C1D2E3F4A5}",
                          "0E8F5B7A-1C2D-4E3F-8A9B_0C1D2E3F4A5B"}) {
    EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
  }
}

TEST(Uuid, RandomIsVersion4AndDistinct) {
  Uuid a = Uuid::random(), b = Uuid::random();
  EXPECT_NE(a, b);
  // Index 14 opens the third group and holds the version; index 19 opens the fourth, where the
  // variant bits allow 8, 9, A or B.
  EXPECT_EQ(a.string()[14], '4');
  EXPECT_NE(std::string("89AB").find(a.string()[19]), std::string::npos);
}
