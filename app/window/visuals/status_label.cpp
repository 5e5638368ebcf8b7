#include "app/window/visuals/status_label.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "app/window/visuals/image_view.hpp"

namespace tilewick {

StatusLabel::StatusLabel(const QString& text, StatusTone tone, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new ImageView(statusImage(tone), this), 0, Qt::AlignVCenter);
  // No font of its own: the text keeps the style around it.
  text_ = new QLabel(text, this);
  row->addWidget(text_, 0, Qt::AlignVCenter);
  row->addStretch(1);
}

QString StatusLabel::text() const { return text_->text(); }

}  // namespace tilewick
