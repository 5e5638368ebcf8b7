/*
 * Lays out one row: a painted tile with the symbol, the title in the headline font, then a stretch
 * that takes the spare width. The tile repaints from an image made once in the constructor. The
 * title text is held by the label alone, and title() reads it back from there.
 */
#include "app/window/visuals/section_title.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {
namespace {

constexpr int kTileSide = 22;

class SymbolTile : public QWidget {
 public:
  SymbolTile(ImagePtr symbol, QColor tint, QWidget* parent)
      : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
    setFixedSize(kTileSide, kTileSide);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, kTileSide);
    // lighter(118) raises the brightness to 118 percent, so the tile fades from a lighter top down
    // to the plain tint.
    gradient.setColorAt(0, tint_.lighter(118));
    gradient.setColorAt(1, tint_);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, kTileSide, kTileSide), 6, 6);
    painter.fillPath(tile, gradient);
    if (symbol_) {
      const QSizeF s = symbol_->size();
      // Centres the symbol: an 11-point symbol has a 13.2-point image, which starts at (22 - 13.2)
      // / 2 = 4.4.
      symbol_->draw(painter, QRectF(QPointF((kTileSide - s.width()) / 2, (kTileSide - s.height()) / 2), s));
    }
  }

 private:
  ImagePtr symbol_;
  QColor tint_;
};

}  // namespace

SectionTitle::SectionTitle(const QString& title, std::string symbol, QColor tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 2);
  row->setSpacing(8);
  row->addWidget(new SymbolTile(symbolImage(symbol_, 11, SymbolWeight::semibold, QColor(Qt::white)),
                                tint_, this),
                 0, Qt::AlignVCenter);
  title_ = new QLabel(title, this);
  title_->setFont(systemFont(TextStyle::headline));
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addStretch(1);
}

QString SectionTitle::title() const { return title_->text(); }

}  // namespace tilewick
