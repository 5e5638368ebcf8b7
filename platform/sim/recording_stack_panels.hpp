#pragma once
// Stack panels that only record what they were asked to show, and fades that
// finish when the test says so.
#include <functional>
#include <memory>
#include <vector>

#include "platform/stack_panel.hpp"

namespace tilewick {

class RecordingStackPanels final : public StackPanels {
 public:
  struct Shown {
    StackPanelContent content;
    bool onScreen = true;
    bool fading = false;
    double fadeSeconds = 0;
    std::function<void()> fadeDone;  // set while a fade runs
  };

  class Panel final : public StackPanel {
   public:
    Panel(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}  // NOLINT(explicit)
    void fadeOut(double seconds, std::function<void()> done) override {
      shown_->fading = true;
      shown_->fadeSeconds = seconds;
      shown_->fadeDone = std::move(done);
    }
    void orderOut() override {
      shown_->onScreen = false;
      shown_->fadeDone = nullptr;  // an ordered-out panel ends its fade silently
    }

   private:
    std::shared_ptr<Shown> shown_;
  };

  std::unique_ptr<StackPanel> show(const StackPanelContent& content) override {
    panels.push_back(std::make_shared<Shown>(Shown{content, true, false, 0, nullptr}));
    return std::make_unique<Panel>(panels.back());
  }

  // Completes the running fade of the panel shown at this position.
  void finishFade(size_t index) {
    auto done = std::move(panels.at(index)->fadeDone);
    panels.at(index)->fadeDone = nullptr;
    if (done) done();
  }

  std::vector<std::shared_ptr<Shown>> panels;  // in the order shown
};

}  // namespace tilewick
