/*
 * Hands each beep to QApplication's static call, keeping no state.
 */
#include "platform/linux/qt_beeper.hpp"

#include <QApplication>

namespace tilewick {

void QtBeeper::beep() { QApplication::beep(); }

}  // namespace tilewick
