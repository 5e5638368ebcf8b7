#pragma once
// Text styles of the shared views, derived from the application font so that
// they follow the desktop's font settings.
#include <QFont>

namespace tilewick {

enum class TextStyle { body, headline, caption, caption2 };

QFont systemFont(TextStyle style);
// The font's size and weight in the desktop's monospace family.
QFont monospaced(QFont font);

}  // namespace tilewick
