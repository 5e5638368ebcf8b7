#pragma once
// A switch for one feature: a tinted symbol, a title and an explanation under it.
#include <QColor>
#include <QWidget>
#include <string>

#include "app/ui/settings_model.hpp"

class QCheckBox;
class QLabel;

namespace tilewick {

class FeatureToggle : public QWidget {
 public:
  // The switch shows `isOn`'s value; turning it calls `isOn`'s setter.
  FeatureToggle(const QString& title, const std::string& symbol, QColor tint, const QString& detail,
                Binding<bool> isOn, QWidget* parent = nullptr);

  QString title() const;
  QString detail() const;
  const std::string& symbol() const { return symbol_; }
  QColor tint() const { return tint_; }
  QCheckBox* switchBox() const { return switch_; }

 private:
  std::string symbol_;
  QColor tint_;
  QCheckBox* switch_;
  QLabel* title_;
  QLabel* detail_;
};

}  // namespace tilewick
