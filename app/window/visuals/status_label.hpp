#pragma once
// A text with the symbol of its tone in the tone's colour.
#include <QWidget>

#include "app/window/visuals/status_tone.hpp"

class QLabel;

namespace tilewick {

class StatusLabel : public QWidget {
 public:
  StatusLabel(const QString& text, StatusTone tone, QWidget* parent = nullptr);

  QString text() const;
  StatusTone tone() const { return tone_; }

 private:
  StatusTone tone_;
  QLabel* text_;
};

}  // namespace tilewick
