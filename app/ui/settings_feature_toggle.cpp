/*
 * Lays out one feature row: icon at the left, title over explanation in the middle, switch at the
 * right. The binding's getter is read once, during construction, so a later change in the model
 * shows when the row is built anew.
 */
#include "app/ui/settings_feature_toggle.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/settings_form_parts.hpp"
#include "app/window/visuals/image_view.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

FeatureToggle::FeatureToggle(const QString& title, const std::string& symbol, QColor tint, const QString& detail,
                             Binding<bool> isOn, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* icon = new ImageView(symbolImage(symbol_, 13, SymbolWeight::semibold, tint_), this);
  icon->setFixedWidth(22);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  title_ = new QLabel(title, this);
  column->addWidget(title_);
  detail_ = settings_form::textLabel(detail, settings_form::captionFont(), true, this);
  column->addWidget(detail_);
  row->addLayout(column, 1);
  // A binding without a getter shows as off. The title is empty because it has its own label, so
  // the accessible name is set separately.
  switch_ = settings_form::toggle(QString(), isOn.get ? isOn.get() : false, isOn.set, this);
  switch_->setAccessibleName(title);
  row->addWidget(switch_, 0, Qt::AlignTop);
}

QString FeatureToggle::title() const { return title_->text(); }
QString FeatureToggle::detail() const { return detail_->text(); }

}  // namespace tilewick
