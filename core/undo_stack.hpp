#pragma once
// A bounded undo/redo history over any step type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quire {

template <class Step>
class UndoStack {
 public:
  // A negative limit is taken as 0: nothing is kept.
  explicit UndoStack(std::int64_t limit) : limit_(std::max<std::int64_t>(limit, 0)) {}

  // Oldest first, newest last.
  const std::vector<Step>& undoSteps() const { return undo_; }
  const std::vector<Step>& redoSteps() const { return redo_; }
  std::int64_t limit() const { return limit_; }

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }

  std::optional<Step> peekUndo() const {
    if (undo_.empty()) return std::nullopt;
    return undo_.back();
  }
  std::optional<Step> peekRedo() const {
    if (redo_.empty()) return std::nullopt;
    return redo_.back();
  }

  // A new step trims the oldest beyond the limit and always empties the redo side.
  void push(Step step) {
    undo_.push_back(std::move(step));
    if (static_cast<std::uint64_t>(undo_.size()) > static_cast<std::uint64_t>(limit_)) {
      auto excess = static_cast<std::ptrdiff_t>(undo_.size() - static_cast<std::size_t>(limit_));
      undo_.erase(undo_.begin(), undo_.begin() + excess);
    }
    redo_.clear();
  }

  // Changes the newest undo step in place; the change is not called when there is none.
  template <class Change>
  void amendLast(Change&& change) {
    if (undo_.empty()) return;
    std::forward<Change>(change)(undo_.back());
  }

  std::optional<Step> undo() { return moveNewest(undo_, redo_); }
  // Redo steps all came off the undo side, so the limit cannot be exceeded here.
  std::optional<Step> redo() { return moveNewest(redo_, undo_); }

 private:
  static std::optional<Step> moveNewest(std::vector<Step>& from, std::vector<Step>& to) {
    if (from.empty()) return std::nullopt;
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back(step);
    return step;
  }

  std::int64_t limit_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

}  // namespace quire
