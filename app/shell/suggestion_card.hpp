#pragma once
// The offer to turn a repeated placement into an app rule: after the third
// placement in a row of one application into the same zones of one display, a
// small card over those zones asks "Always put ... here?". Answers: make the
// rule, ask again later (also after 9 s), never for this application. Main
// thread.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_context.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "core/rule_suggester.hpp"
#include "core/screen_geometry.hpp"

namespace tilewick {

struct Suggestion {
  std::string appId;
  std::string appName;
  quire::ScreenInfo display;
  std::vector<std::int64_t> zones;  // ascending
};

// The card's window; shown without taking the focus.
class SuggestionView : public QWidget {
 public:
  enum class Answer { always, notNow, never };
  SuggestionView(const Suggestion& suggestion, AppIconCache& icons, std::function<void(Answer)> answer);
  static constexpr double cornerRadius = 16;
  // The question with the app's whole name, as window lists read it.
  QString headline() const;
  QString displayText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Suggestion suggestion_;
};

class SuggestionCard {
 public:
  using Answer = SuggestionView::Answer;
  static constexpr double timeoutSeconds = 9;
  // The card's size, at least; it grows to fit its texts.
  static constexpr int width = 340;
  static constexpr int height = 132;
  // It grows no wider: a longer app name is shortened with an ellipsis.
  static constexpr int maxWidth = 520;

  explicit SuggestionCard(Scheduler& scheduler, AppIconCache& icons);
  ~SuggestionCard();
  SuggestionCard(const SuggestionCard&) = delete;
  SuggestionCard& operator=(const SuggestionCard&) = delete;

  // Hides any card, then shows this one centred on `anchor` (screen coordinates,
  // bottom-left origin), 40 points above its bottom edge. `answer` gets one
  // answer: a button's, or notNow after the time-out.
  void show(const Suggestion& suggestion, const quire::Rect& anchor, std::function<void(Answer)> answer);
  void dismiss();
  std::int64_t token() const { return token_; }
  bool isShown() const { return panel_ != nullptr; }
  SuggestionView* panel() const { return panel_; }
  // A button's answer: the callback, then the card goes.
  void answerAndDismiss(Answer answer);
  void timeout(std::int64_t token);

 private:
  Scheduler& scheduler_;
  AppIconCache& icons_;
  SuggestionView* panel_ = nullptr;
  std::function<void(Answer)> answer_;
  std::int64_t token_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The delegate's side: counting placements, offering and applying the answer.
class RuleSuggestions {
 public:
  static constexpr std::int64_t threshold = 3;

  RuleSuggestions(ShellContext& shell, SuggestionCard& card);
  ~RuleSuggestions();
  RuleSuggestions(const RuleSuggestions&) = delete;
  RuleSuggestions& operator=(const RuleSuggestions&) = delete;

  // From the snap controller's report of a user's snap.
  void offerRuleSuggestion(const std::string& appId, int display, const std::set<std::int64_t>& zones);
  void answerSuggestion(SuggestionCard::Answer answer, const Suggestion& suggestion);
  const quire::RuleSuggester& suggester() const { return suggester_; }

 private:
  ShellContext& shell_;
  SuggestionCard& card_;
  quire::RuleSuggester suggester_{threshold};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
