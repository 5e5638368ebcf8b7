/*
 * Placements of a simulated window are reported to RuleSuggestions, which raises the card after
 * three in a row; the tests then answer it by clicking its buttons or by letting virtual time run
 * out. The outcome is read back from the stored configuration, the log and whether the card is
 * still shown. Counts live in the fixture's members, so a test starts from zero, while the steps
 * inside it build on the placements and answers before them.
 */
#include "app/shell/suggestion_card.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPushButton>

#include "tests/shell/front_end_fixture.hpp"

namespace tilewick {
namespace {

using Answer = SuggestionCard::Answer;

class SuggestionCardTest : public FrontEndFixture {
 public:
  SuggestionCardTest() {
    desktop.addApp(7, "com.example.mail", "Mail");
    startServices();
  }
  void snapMail(int display = 0, std::set<int64_t> zones = {0, 1}) {
    suggestions.offerRuleSuggestion("com.example.mail", display, zones);
  }
  void click(const char* button) {
    // A failed assertion here only leaves click, so the calling test still runs on to its own
    // checks.
    ASSERT_TRUE(card.panel());
    auto* b = card.panel()->findChild<QPushButton*>(button);
    ASSERT_TRUE(b);
    b->click();
  }

  // Order matters: the card takes the icons and the suggestions take the card, so each is built
  // after what it refers to and destroyed before it.
  AppIconCache icons{desktop.applications()};
  SuggestionCard card{ArrangerFixture::scheduler, icons};
  RuleSuggestions suggestions{*this, card};
};

TEST_F(SuggestionCardTest, TheThirdPlacementInARowShowsTheCardOnce) {
  snapMail();
  snapMail();
  EXPECT_FALSE(card.isShown());
  snapMail();
  ASSERT_TRUE(card.isShown());
  EXPECT_EQ(card.panel()->headline(), "Always put Mail here?");
  EXPECT_EQ(card.panel()->displayText(), "on Built-in");
  // A fourth placement while the card is up must not raise it afresh, which would show as a
  // changed token.
  const auto token = card.token();
  snapMail();
  EXPECT_EQ(card.token(), token);
}

TEST_F(SuggestionCardTest, AlwaysMakesAFirstWindowRuleAndLogsIt) {
  for (int i = 0; i < 3; ++i) snapMail();
  click("always");
  EXPECT_FALSE(card.isShown());
  const auto rule = store().config().ruleForAppId("com.example.mail");
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->zones, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(rule->displayKey, "display-1");
  EXPECT_EQ(rule->trigger, quire::AppRule::Trigger::firstWindow);
  EXPECT_EQ(refreshes, 1);
  // The log counts zones from one, so the stored ids 0 and 1 read as 1+2.
  EXPECT_TRUE(logged("Suggested rule accepted: Mail \u2192 zones 1+2"));
}

TEST_F(SuggestionCardTest, NotNowOrTheTimeOutAsksAgainAfterThreeMore) {
  for (const bool byTimeout : {false, true}) {
    for (int i = 0; i < 3; ++i) snapMail();
    ASSERT_TRUE(card.isShown());
    if (byTimeout) {
      pass(9.1);
    } else {
      click("notNow");
    }
    EXPECT_FALSE(card.isShown());
    snapMail();
    snapMail();
    EXPECT_FALSE(card.isShown());
    snapMail();
    EXPECT_TRUE(card.isShown());
    // Answers the card this pass raised again, so the time-out pass also starts with no card and a
    // fresh count.
    click("notNow");
  }
  EXPECT_TRUE(store().config().rules.empty());
}

TEST_F(SuggestionCardTest, NeverDeclinesOnceAndAStaleTimeOutDoesNothing) {
  for (int i = 0; i < 3; ++i) snapMail();
  click("never");
  EXPECT_EQ(store().config().declinedRuleSuggestions, (std::vector<std::string>{"com.example.mail"}));
  // Six placements would be enough for two more cards if the refusal were not remembered.
  for (int i = 0; i < 6; ++i) snapMail();
  EXPECT_FALSE(card.isShown());
  // Outlasts the answered card's time-out, which must not add a second refusal.
  pass(10);
  EXPECT_EQ(store().config().declinedRuleSuggestions.size(), 1u);
}

TEST_F(SuggestionCardTest, NothingIsCountedWhenSuggestionsAreOffOrTheDisplayIsUnknown) {
  store().update([](quire::AppConfig& c) { c.settings.suggestRules = false; });
  for (int i = 0; i < 3; ++i) snapMail();
  EXPECT_FALSE(card.isShown());
  store().update([](quire::AppConfig& c) { c.settings.suggestRules = true; });
  // The setting is on again, so only the unknown display 5 can hold the card back.
  for (int i = 0; i < 3; ++i) snapMail(5);
  EXPECT_FALSE(card.isShown());
  EXPECT_TRUE(suggestions.suggester().last().empty());
}

// A very long name is shortened on the card, never widened past its bound,
// and the card stays on its screen; the question keeps the whole name.
TEST_F(SuggestionCardTest, AVeryLongAppNameKeepsTheCardInsideItsBoundAndItsScreen) {
  // The leading "A " makes the start of the shortened label predictable, and " Editor" is the part
  // lost to the ellipsis (0x2026).
  const std::string name = "A " + std::string(400, 'W') + " Editor";
  desktop.addApp(8, "com.example.long", name);
  for (int i = 0; i < 3; ++i) suggestions.offerRuleSuggestion("com.example.long", 0, {0});
  ASSERT_TRUE(card.isShown());
  EXPECT_EQ(card.panel()->headline().toStdString(), "Always put " + name + " here?");
  EXPECT_LE(card.panel()->width(), SuggestionCard::maxWidth);
  auto* never = card.panel()->findChild<QPushButton*>("never");
  ASSERT_TRUE(never);
  EXPECT_TRUE(never->text().startsWith("Never for A WW")) << never->text().toStdString();
  EXPECT_TRUE(never->text().endsWith(QChar(0x2026))) << never->text().toStdString();
  const QScreen* screen = QGuiApplication::screenAt(card.panel()->geometry().center());
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->geometry().contains(card.panel()->geometry())) << card.panel()->x() << "," << card.panel()->y();
}

}  // namespace
}  // namespace tilewick
