#pragma once
// The small pieces the settings form is made of: sections, pickers, switches,
// notes and labels in the form's text styles. Each control shows the value it is
// given and reports a choice through its callback; it never keeps a choice of
// its own, so the form's next rebuild shows whatever the model then holds.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/visuals/drawn_image.hpp"
#include "app/window/visuals/status_tone.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace tilewick::settings_form {

QFont calloutFont();
QFont captionFont();
QColor secondaryColor();
QColor tertiaryColor();
// The neutral grey of the General section's tile.
QColor grayTint();

// A text label; `secondary` greys it as explanations are.
QLabel* textLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent);

// A titled section: a header tile and a box of rows.
struct Section {
  QWidget* widget = nullptr;
  QVBoxLayout* rows = nullptr;
};
// No title gives a section without header (the problem banner).
Section section(const QString& title, const std::string& symbol, QColor tint, QWidget* parent);
void addFooter(Section& section, const QString& text);

// A symbol image in a fixed-width frame; empty when the symbol is unknown.
QWidget* symbolView(const std::string& symbol, double pointSize, QColor color, int frameWidth, QWidget* parent);

// A symbol beside a text in the secondary style.
QWidget* symbolNote(const std::string& symbol, double pointSize, QColor color, const QString& text,
                    const QFont& font, QWidget* parent);

// An icon (the tone's symbol) and a text in the callout font, secondary style.
QWidget* noteLabel(const QString& text, StatusTone tone, QWidget* parent);

// The row that stands in for an empty list.
QWidget* emptyNote(const std::string& symbol, const QString& title, const QString& text, QWidget* parent);

// A row of a title and one button per choice; the one at `selected` is pressed
// (none when it is -1). `chosen` gets the index of a pressed button.
QWidget* segmentedPicker(const QString& title, const QStringList& choices, int selected,
                         std::function<void(int)> chosen, QWidget* parent, const ImagePtr& titleIcon = nullptr);

// A pop-up menu; `selected` and the index `chosen` gets count every entry of
// `choices`, dividers included (a divider is never chosen).
struct PopupChoice {
  QString text;
  ImagePtr icon;
  bool separator = false;
};
QComboBox* popupPicker(const std::vector<PopupChoice>& choices, int selected, std::function<void(int)> chosen,
                       QWidget* parent);

QCheckBox* toggle(const QString& title, bool on, std::function<void(bool)> switched, QWidget* parent);

// A borderless red minus button with a help text.
QWidget* removeButton(const QString& help, std::function<void()> pressed, QWidget* parent);

// A push button with a symbol and a text.
QWidget* button(const QString& title, const std::string& symbol, std::function<void()> pressed, QWidget* parent,
                std::optional<QColor> tint = std::nullopt);

}  // namespace tilewick::settings_form
