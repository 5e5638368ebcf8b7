#include "platform/linux/x11_window_access.hpp"

#include <gtest/gtest.h>

#include "harness/session_fixture.hpp"

namespace tilewick::x11test {
namespace {

class WindowAccessTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    access = X11WindowAccessFactory().make();
  }
  WindowHandle handle(const TestClient& c) { return WindowHandle{c.window()}; }
  std::optional<quire::Rect> frameOf(WindowHandle h) {
    auto p = access->position(h);
    auto s = access->size(h);
    if (!p || !s) return std::nullopt;
    return quire::Rect{*p, *s};
  }
  std::unique_ptr<WindowAccess> access;
};

TEST_F(WindowAccessTest, FrameMatchesTheManagersFrame) {
  auto client = launch();
  ASSERT_TRUE(client);
  auto ours = frameOf(handle(*client));
  auto theirs = session->managerFrame(client->window());
  ASSERT_TRUE(ours);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(*ours, *theirs) << quire::toString(*ours) << " vs " << quire::toString(*theirs);
}

TEST_F(WindowAccessTest, FrameWritesLandOnTheOuterFrame) {
  auto client = launch();
  ASSERT_TRUE(client);
  auto h = handle(*client);
  quire::Rect target{{300, 200}, {800, 600}};
  access->setSize(h, target.size);
  access->setPosition(h, target.origin);
  EXPECT_EQ(frameOf(h), target);
  session->waitUntil([&] { return session->managerFrame(client->window()) == target; }, std::chrono::seconds(2));
  EXPECT_EQ(session->managerFrame(client->window()), target);
}

}  // namespace
}  // namespace tilewick::x11test
