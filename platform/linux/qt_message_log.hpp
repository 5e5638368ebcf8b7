#pragma once
// Qt's own messages (among them the X errors its connection reports) are
// handed to the program, so that they reach its log ring and the diagnostics
// report; they still go to standard error as Qt would print them.
#include <functional>
#include <string>

namespace tilewick {

struct QtMessage {
  enum class Kind { debug, info, warning, critical, fatal };
  Kind kind;
  std::string category;  // "qt.qpa.xcb", or "qt" for Qt's default category
  std::string text;
};

// Called on whichever thread Qt reports from; `keep` must be thread-safe.
void forwardQtMessages(std::function<void(const QtMessage&)> keep);

}  // namespace tilewick
