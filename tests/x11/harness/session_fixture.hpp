/*
 * Gives each test its own X session and prints the session's log when the test has failed.
 */
#pragma once
// A gtest fixture with one private X server per test.
#include <gtest/gtest.h>

#include "x_session.hpp"

namespace quire {
// These stand in the types' own namespace because gtest finds PrintTo by argument-dependent
// lookup.
inline void PrintTo(const Rect& r, std::ostream* os) { *os << toString(r); }
inline void PrintTo(const Point& p, std::ostream* os) { *os << toString(p); }
inline void PrintTo(const Size& s, std::ostream* os) { *os << toString(s); }
}  // namespace quire

namespace tilewick::x11test {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    session = XSession::start(options(), &error);
    ASSERT_TRUE(session) << error;
  }
  void TearDown() override {
    if (HasFailure() && session) std::cerr << session->log();
  }
  virtual SessionOptions options() const { return {}; }

  // A failed launch is recorded but does not end the test, so the result can be null.
  std::unique_ptr<TestClient> launch(const ClientOptions& o = {}) {
    auto client = TestClient::launch(*session, o);
    EXPECT_TRUE(client) << "test client did not come up";
    return client;
  }

  std::unique_ptr<XSession> session;
};

}  // namespace tilewick::x11test
