/*
 * Starts a session, launches a client in it and checks the client's geometry against its window's
 * visible frame.
 */
#include <gtest/gtest.h>

#include "harness/x_session.hpp"

namespace tilewick::x11test {
namespace {

TEST(Harness, StartsManagerAndClient) {
  std::string error;
  auto session = XSession::start({}, &error);
  ASSERT_TRUE(session) << error;
  auto client = TestClient::launch(*session);
  ASSERT_TRUE(client) << session->log();
  auto g = client->geometry();
  // Fatal rather than EXPECT, because g is dereferenced below.
  ASSERT_TRUE(g);
  auto frame = session->visibleFrame(client->window());
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->contains(g->origin));
  EXPECT_EQ(g->size.width, 640);
}

}  // namespace
}  // namespace tilewick::x11test
