#pragma once
// The header of a section in the settings and debug forms: a symbol on a tinted
// tile beside the title.
#include <QColor>
#include <QWidget>
#include <string>

class QLabel;

namespace tilewick {

class SectionTitle : public QWidget {
 public:
  SectionTitle(const QString& title, std::string symbol, QColor tint, QWidget* parent = nullptr);

  QString title() const;
  const std::string& symbol() const { return symbol_; }
  QColor tint() const { return tint_; }

 private:
  std::string symbol_;
  QColor tint_;
  QLabel* title_;
};

}  // namespace tilewick
