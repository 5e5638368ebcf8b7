/*
 * Asks whether a repeated placement should become a rule, and carries out the reply. A reported
 * snap enters offerRuleSuggestion, which lets the suggester count it and, when an offer is due,
 * hands the card a suggestion, an anchor and a callback. The card builds a fresh SuggestionView
 * for each show; a button or the time-out then leads through answerAndDismiss to answerSuggestion,
 * which changes the config or the suggester. A token that moves on with every show and dismiss
 * makes old timers harmless, and weak pointers to alive_ stop callbacks that outlast their owner.
 */
#include "app/shell/suggestion_card.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/shell/settings_actions.hpp"
#include "app/window/visuals/app_icon_view.hpp"
#include "app/window/visuals/qt_screens.hpp"
#include "app/window/visuals/rounded_panel.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/zone_badges.hpp"
#include "core/zone_hit_test.hpp"

namespace tilewick {

// Builds the whole card once; the view has no way to change its suggestion later. It only reports
// the clicked answer through the callback and never closes itself, which is left to the card.
SuggestionView::SuggestionView(const Suggestion& suggestion, AppIconCache& icons, std::function<void(Answer)> answer)
    // Out of the window manager's hands: it never takes the focus, and some
    // managers (jwm) dim every window without it, the card down to unreadable.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint),
      suggestion_(suggestion) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The corners outside the rounded panel stay unpainted, so the widget must not fill its own
  // background there.
  setAttribute(Qt::WA_TranslucentBackground);
  // The question names the window for window lists and screen readers.
  setWindowTitle(headline());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* top = new QHBoxLayout();
  top->setSpacing(12);
  top->addWidget(new AppIconView(icons, suggestion.appId, 40, this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  // The name takes what the widest card leaves beside the icon; the rest is elided.
  const QFont headlineFont = systemFont(TextStyle::headline);
  // Both margins, the icon and the gap beside it come off the widest card: 520 - 32 - 40 - 12 =
  // 436.
  const int textRoom = SuggestionCard::maxWidth - 2 * 16 - 40 - 12;
  auto* title = new QLabel(QFontMetrics(headlineFont).elidedText(headline(), Qt::ElideMiddle, textRoom), this);
  title->setFont(headlineFont);
  // The label may be elided, so the tooltip keeps the full question within reach.
  title->setToolTip(headline());
  texts->addWidget(title);
  auto* where = new QHBoxLayout();
  where->setSpacing(6);
  where->addWidget(new ZoneBadges(suggestion.zones, this));
  // Half the text room, 218, at most; the rest of the row is left to the zone badges.
  auto* on = new QLabel(QFontMetrics(font()).elidedText(displayText(), Qt::ElideRight, textRoom / 2), this);
  on->setObjectName("display");
  where->addWidget(on);
  where->addStretch(1);
  texts->addLayout(where);
  top->addLayout(texts, 1);
  column->addLayout(top);
  auto* buttons = new QHBoxLayout();
  // Room for Not Now and Always beside it, whatever the name.
  auto* never = new QPushButton(
      QFontMetrics(font()).elidedText(QString::fromStdString("Never for " + suggestion.appName), Qt::ElideRight,
                                      SuggestionCard::maxWidth / 2 - 16),
      this);
  never->setFlat(true);
  never->setObjectName("never");
  auto* later = new QPushButton("Not Now", this);
  later->setObjectName("notNow");
  auto* always = new QPushButton("Always", this);
  always->setObjectName("always");
  always->setDefault(true);
  buttons->addWidget(never);
  buttons->addStretch(1);
  buttons->addWidget(later);
  buttons->addWidget(always);
  column->addLayout(buttons);
  // The card's size, larger where a long name or large fonts need more room:
  // a label or button squeezed below its own size is cut off.
  setFixedSize(QSize(SuggestionCard::width, SuggestionCard::height).expandedTo(column->sizeHint()));
  // Done after the size is fixed, so the widget already has its final width and height here.
  cutToRoundedPanel(*this, cornerRadius);
  // Each connection holds its own copy of the callback, and with the view as context it ends when
  // the view is destroyed.
  QObject::connect(never, &QPushButton::clicked, this, [answer] { answer(Answer::never); });
  QObject::connect(later, &QPushButton::clicked, this, [answer] { answer(Answer::notNow); });
  QObject::connect(always, &QPushButton::clicked, this, [answer] { answer(Answer::always); });
}

void SuggestionView::paintEvent(QPaintEvent*) {
  // An opaque panel in the window colour, so that the texts read the same
  // over any window and with or without a compositor; the border lies inside.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(roundedPanelPath(QRectF(rect()), cornerRadius), palette().color(QPalette::Window));
  QColor border = systemColor(SystemColor::separator);
  p.setPen(QPen(border, 1));
  p.setBrush(Qt::NoBrush);
  // A pen one unit wide straddles its path, so the path is moved in by half a unit: on a 340 wide
  // card it runs from 0.5 to 339.5 and the stroke covers 0 to 1 at the left. The radius shrinks by
  // the same half to stay concentric with the fill.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

// Reads suggestion_, which the initializer list sets, so the constructor body can already call
// this.
QString SuggestionView::headline() const {
  return QString::fromStdString("Always put " + suggestion_.appName + " here?");
}
QString SuggestionView::displayText() const { return QString::fromStdString("on " + suggestion_.display.name); }

SuggestionCard::SuggestionCard(Scheduler& scheduler, AppIconCache& icons) : scheduler_(scheduler), icons_(icons) {}

// The view is created without a parent, so no Qt object deletes it; the card has to.
SuggestionCard::~SuggestionCard() { delete panel_; }

// Takes the card away without calling the answer callback. Works with no card open too, and still
// moves the token on, so a timer already running finds itself out of date.
void SuggestionCard::dismiss() {
  ++token_;
  answer_ = nullptr;
  if (panel_) {
    panel_->hide();
    // Deletion waits for the event loop, because this can run inside the clicked signal of one of
    // the panel's own buttons.
    panel_->deleteLater();
  }
  panel_ = nullptr;
}

// Replaces any open card, whose callback is dropped unanswered, then places the new one and starts
// its time-out.
void SuggestionCard::show(const Suggestion& suggestion, const quire::Rect& anchor, std::function<void(Answer)> answer) {
  dismiss();
  // The timer below keeps this value. On a new card object dismiss makes the token 1 and this
  // makes it 2; a later dismiss makes it 3, and the timer holding 2 does nothing.
  const std::int64_t token = ++token_;
  answer_ = std::move(answer);
  std::weak_ptr<int> alive = alive_;
  panel_ = new SuggestionView(suggestion, icons_, [this, alive](Answer a) {
    if (alive.lock()) answerAndDismiss(a);
  });
  // The middle of the card's bottom edge, on whichever screen shows the anchor.
  const QPoint bottom = QtScreenSet::current().qtPoint({anchor.midX(), anchor.minY() + 40});
  // Qt's y grows downwards, so the height is subtracted to put the bottom edge on the point: for
  // (500, 800) and a 340 by 132 card the corner is (330, 668).
  QPoint corner(bottom.x() - panel_->width() / 2, bottom.y() - panel_->height());
  // Kept inside that screen, near its edge as near the zone as it can be.
  if (const QScreen* screen = QGuiApplication::screenAt(bottom)) {
    const QRect room = screen->geometry();
    // QRect::right() is one less than left plus width, hence the + 1. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow: a 520 wide
    // card on a 480 wide screen at 0 would give -40, so it starts at 0 instead.
    corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() + 1 - panel_->width())));
    corner.setY(std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - panel_->height())));
  }
  panel_->move(corner);
  panel_->show();
  // Nothing here cancels this timer when the card is answered early; the token tells timeout
  // whether its card is still the current one.
  scheduler_.after(timeoutSeconds, [this, alive, token] {
    if (alive.lock()) timeout(token);
  });
}

void SuggestionCard::answerAndDismiss(Answer answer) {
  // A copy, because dismiss clears answer_, and the function being run must not be destroyed under
  // itself.
  std::function<void(Answer)> callback = answer_;
  if (callback) callback(answer);
  dismiss();
}

// Counts as Not Now, but only for the card that started the timer.
void SuggestionCard::timeout(std::int64_t token) {
  if (token != token_) return;
  answerAndDismiss(Answer::notNow);
}

RuleSuggestions::RuleSuggestions(ShellContext& shell, SuggestionCard& card) : shell_(shell), card_(card) {}
RuleSuggestions::~RuleSuggestions() = default;

// Each early return before record leaves the placement uncounted: suggestions switched off, no
// snap controller, or a display index outside the snapshot.
void RuleSuggestions::offerRuleSuggestion(const std::string& appId, int display, const std::set<std::int64_t>& zones) {
  const quire::AppConfig& config = shell_.store().config();
  if (!config.settings.suggestRules) return;
  SnapController* snap = shell_.snap();
  if (!snap) return;
  const auto& screens = snap->screenSnapshot().screens;
  if (display < 0 || static_cast<std::size_t>(display) >= screens.size()) return;
  const quire::ScreenInfo screen = screens[static_cast<std::size_t>(display)];
  const std::set<std::string> declined(config.declinedRuleSuggestions.begin(), config.declinedRuleSuggestions.end());
  const bool hasRule = config.ruleForAppId(appId).has_value();
  // The suggester decides whether an offer is due, given the declined apps and whether a rule for
  // this app exists.
  if (!suggester_.record(appId, screen.key, zones, declined, hasRule)) return;

  Suggestion suggestion;
  suggestion.appId = appId;
  // The id stands in as the name when the app is not running or reports an empty name.
  suggestion.appName = appId;
  for (const RunningApp& app : shell_.applications().running()) {
    if (app.appId == appId) {
      if (!app.name.empty()) suggestion.appName = app.name;
      break;
    }
  }
  suggestion.display = screen;
  suggestion.zones.assign(zones.begin(), zones.end());
  if (static_cast<std::size_t>(display) >= snap->displayZoneFrames().size()) return;
  // The card sits over the frame the zones span together, or over the display's visible frame when
  // no span comes back.
  const quire::Rect anchor =
      quire::ZoneHitTest::spanFrame(zones, snap->displayZoneFrames()[static_cast<std::size_t>(display)]).value_or(screen.visibleFrame);
  std::weak_ptr<int> alive = alive_;
  // The suggestion is captured by value, since the answer arrives long after this function has
  // returned.
  card_.show(suggestion, anchor, [this, alive, suggestion](SuggestionCard::Answer a) {
    if (alive.lock()) answerSuggestion(a, suggestion);
  });
}

// Only always and never change the stored config, and both call configDidChange after the update
// so that it sees the new state.
void RuleSuggestions::answerSuggestion(SuggestionCard::Answer answer, const Suggestion& suggestion) {
  switch (answer) {
    case SuggestionCard::Answer::always: {
      quire::AppRule rule;
      rule.id = quire::Uuid::random();
      rule.appId = suggestion.appId;
      rule.appName = suggestion.appName;
      rule.displayKey = suggestion.display.key;
      rule.displayName = suggestion.display.name;
      rule.zones = suggestion.zones;
      rule.trigger = quire::AppRule::Trigger::firstWindow;
      shell_.store().update([&](quire::AppConfig& config) { config.upsertRule(rule); });
      shell_.configDidChange();
      shell_.logger().notice("Suggested rule accepted: " + suggestion.appName + " \u2192 " + rule.zoneSummary());
      return;
    }
    case SuggestionCard::Answer::notNow:
      // No config change: only the suggester's record of this app is dropped.
      suggester_.forget(suggestion.appId);
      return;
    case SuggestionCard::Answer::never: {
      const std::string id = suggestion.appId;
      shell_.store().update([&](quire::AppConfig& config) { addDeclinedSuggestion(config, id); });
      shell_.configDidChange();
      return;
    }
  }
}

}  // namespace tilewick
