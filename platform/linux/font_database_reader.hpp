#pragma once
// The font database read on a thread of its own while the program starts.
// Reading it takes a tenth of a second and more; on the main thread it would
// hold up a hotkey pressed just after the start. Qt's font database may be
// used from any thread.
#include <thread>

namespace tilewick {

class FontDatabaseReader {
 public:
  // Starts the read; the application object must exist. Joined when this goes.
  FontDatabaseReader();
  ~FontDatabaseReader();
  FontDatabaseReader(const FontDatabaseReader&) = delete;
  FontDatabaseReader& operator=(const FontDatabaseReader&) = delete;

  // Whether no read is under way: true before any reader starts, so that
  // code run without one reads the database when it first needs it.
  static bool done();

 private:
  std::thread thread_;
};

}  // namespace tilewick
