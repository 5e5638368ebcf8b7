/*
 * Turns times, durations and sizes into text through Qt's locale and date classes, and reads the
 * stored time form back. The displayed dates and times take the locale's long pattern and cut out
 * the parts that aren't wanted, so order and punctuation stay local. File stamps and internet
 * times use fixed patterns instead, so they look the same under every locale.
 */
#include "app/diagnostics/diagnostics_formats.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cstdio>

namespace tilewick::DiagnosticsFormats {

namespace {

QDateTime localDateTime(TimePoint time) {
  // Anything finer than a millisecond is cut off here, so a time written and read back can differ
  // from the original by less than 1 ms.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

// The locale's long date pattern without the weekday.
QString longDatePattern() {
  QString pattern = QLocale().dateFormat(QLocale::LongFormat);
  // Four d's stand for the weekday's full name, while d or dd is the day of the month and stays.
  // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy"; trimming covers patterns that end with the
  // weekday.
  pattern.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
  return pattern.trimmed();
}

}  // namespace

std::string abbreviatedDate(TimePoint time) {
  QString pattern = longDatePattern();
  pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return QLocale().toString(localDateTime(time).date(), pattern).toStdString();
}

std::string longDate(TimePoint time) {
  return QLocale().toString(localDateTime(time).date(), longDatePattern()).toStdString();
}

std::string standardTime(TimePoint time) {
  QString pattern = QLocale().timeFormat(QLocale::LongFormat);
  // In Qt patterns t is the time zone, with or without brackets: "h:mm:ss AP t" becomes "h:mm:ss
  // AP".
  pattern.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
  return QLocale().toString(localDateTime(time).time(), pattern.trimmed()).toStdString();
}

std::string durationText(std::chrono::seconds duration) {
  // Negative durations count as zero and leftover seconds are dropped. 90000 s is 1500 minutes: 1
  // day leaves 60, which is 1 hour and 0 minutes, so the text is "1d 1h".
  long long minutes = std::max<long long>(0, duration.count()) / 60;
  const long long days = minutes / (24 * 60);
  minutes -= days * 24 * 60;
  const long long hours = minutes / 60;
  minutes -= hours * 60;
  std::string text;
  auto add = [&text](long long value, const char* unit) {
    if (value == 0) return;
    if (!text.empty()) text += ' ';
    text += std::to_string(value) + unit;
  };
  add(days, "d");
  add(hours, "h");
  add(minutes, "m");
  return text.empty() ? "0m" : text;
}

std::string byteCountText(uint64_t bytes) {
  constexpr double kib = 1024.0;
  const double value = static_cast<double>(bytes);
  char buffer[64];
  // The unit is chosen from the unrounded value: 1572864 bytes is at least 1024 * 1024 and below
  // the next step, so it prints as "1.5 MB".
  if (value < kib) {
    std::snprintf(buffer, sizeof buffer, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (value < kib * kib) {
    std::snprintf(buffer, sizeof buffer, "%.0f KB", value / kib);
  } else if (value < kib * kib * kib) {
    std::snprintf(buffer, sizeof buffer, "%.1f MB", value / (kib * kib));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f GB", value / (kib * kib * kib));
  }
  return buffer;
}

std::string fileStamp(TimePoint time) {
  return QLocale::c().toString(localDateTime(time), QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString();
}

std::string internetTime(TimePoint time) {
  return localDateTime(time).toUTC().toString(Qt::ISODateWithMs).toStdString();
}

std::optional<TimePoint> parseInternetTime(const std::string& text) {
  static const QRegularExpression shape(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?(Z|[+-]\\d{2}:\\d{2})$"));
  const QString qtext = QString::fromStdString(text);
  // The shape is tested first because Qt's ISO parser also takes looser forms, such as a time
  // without a zone. The pattern checks digits only, so month 13 gets past it and is turned down by
  // isValid below.
  if (!shape.match(qtext).hasMatch()) return std::nullopt;
  const QDateTime parsed = QDateTime::fromString(qtext, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return TimePoint(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

}  // namespace tilewick::DiagnosticsFormats
