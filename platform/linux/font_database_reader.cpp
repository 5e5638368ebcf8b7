/*
 * Makes Qt load its font database early by listing the families on a thread, with one process-wide
 * flag for its progress.
 */
#include "platform/linux/font_database_reader.hpp"

#include <QFontDatabase>
#include <QStringList>

#include <atomic>

namespace tilewick {
namespace {

std::atomic<bool> reading{false};

}  // namespace

FontDatabaseReader::FontDatabaseReader() {
  // Set before the thread starts, so done() can't report true too early.
  reading = true;
  thread_ = std::thread([] {
    (void)QFontDatabase::families();
    reading = false;
  });
}

FontDatabaseReader::~FontDatabaseReader() { thread_.join(); }

bool FontDatabaseReader::done() { return !reading; }

}  // namespace tilewick
