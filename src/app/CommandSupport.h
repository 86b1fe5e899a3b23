#pragma once

#include "core/reports/SearchExport.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace shouju {

struct AppContext;
class Database;

// What the commands that write a file without a window share: each says on
// standard error why it refuses.
namespace commands {

// A day as a command takes it: a whole day with a four-digit year
// (2026-03-05, 2026/3/5, 2026年3月5日); a month or a year alone is not a day.
std::optional<QDate> commandDay(const QString& text);
// The range the options give (an end not given is open); false (and said
// why) when a date does not read as a day.
bool rangeOf(const std::optional<QString>& from, const std::optional<QString>& to, ReceiptRange* range);
void noteSkipped(qint64 skipped);
// Whether path may be written.
bool writable(const AppContext& ctx, const QString& path, const QStringList& suffixes);
// .pdf or .xlsx; true for a workbook.
std::optional<bool> workbookPath(const AppContext& ctx, const QString& path);
// Opens the data folder's database.
bool opened(Database& db);
// The bills key of --period, empty for 全部.
std::optional<QString> periodKey(const QString& period);
// The school's name of the settings, for a report's title.
QString schoolOf(const AppContext& ctx);

} // namespace commands

} // namespace shouju
