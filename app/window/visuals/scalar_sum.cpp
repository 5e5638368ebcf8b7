/*
 * Decodes the text to code points and adds them in 64 bits, so "AB" gives 65 + 66 = 131.
 */
#include "app/window/visuals/scalar_sum.hpp"

#include <QList>
#include <QString>

namespace tilewick {

std::int64_t scalarSum(std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::int64_t sum = 0;
  for (const uint scalar : text.toUcs4()) sum += scalar;
  return sum;
}

}  // namespace tilewick
