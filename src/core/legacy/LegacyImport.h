#pragma once

#include "core/legacy/TableSource.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace shouju {

struct AppContext;
class Prompter;

// What an import brought along and what it left behind.
struct ImportSummary
{
    qint64 receipts = 0;
    qint64 children = 0;
    qint64 accounts = 0;
    QStringList leftBehind; // tables and columns the old file has and we do not
    QStringList partial;    // rows the file counts and could not give, when the clerk took what it gave
    QString keptAs;         // where the file ysu.dat held before was kept
    QString settingsMade;   // the settings file made from the template for a folder without one
    QString text() const;   // in the clerk's words
};

struct ImportOutcome
{
    enum Kind { Done, Refused, Cancelled, Failed } kind = Failed;
    QString message; // why it is not Done, in the clerk's words
    QString detail;  // the technical text for the log
    ImportSummary summary;
    bool rowsMissing = false; // refused because the file gave fewer rows than it counts
    bool ok() const { return kind == Done; }
};

// Why the old database cannot be imported (a missing table or key column), or empty.
QString legacySourceProblem(legacy::TableSource& source);

// Asked when the file gave fewer rows than its tables count, or its library
// reported problems while reading: the counts in the clerk's words. True
// imports what could be read; unset, such an import fails.
using PartialQuestion = std::function<bool(const QString& counts)>;

// Writes every row of the old database's four tables, keys kept, into a new
// database at `finished`: under a temporary name beside it, in one
// transaction, with the search index, checked with quick_check, then renamed.
// Nothing is left behind on failure or when progress cancels; the source is
// only read.
ImportOutcome importLegacy(legacy::TableSource& source, const QString& finished, Prompter* progress,
                           const PartialQuestion& acceptPartial = {});

// Converts the old database into the data folder's ysu.dat. What ysu.dat held
// before is kept in 数据备份 first: an Access file as 旧版ysu.dat (numbered when
// that exists), a database of ours as 导入前_<date>_<time>.dat. Refuses to
// replace a database that holds receipts or children unless replace is set.
// The source is closed before ysu.dat is moved (a file still open cannot be
// moved on every system). A folder without settings gets them from the
// template. Nothing in the folder changes unless the import is done.
ImportOutcome importIntoFolder(std::unique_ptr<legacy::TableSource> source, AppContext& ctx, bool replace,
                               const PartialQuestion& acceptPartial = {});

// `shouju --import-legacy FILE [--replace] [--accept-partial]`: converts
// without windows, progress on standard error, the summary on standard
// output. The exit code.
int importCommand(AppContext& ctx, const QString& file, bool replace, bool acceptPartial = false);

// Opens an old database with ctx's opener (the Access reader by default);
// detail takes the technical words of a failure, for the error log.
std::unique_ptr<legacy::TableSource> openLegacySource(const AppContext& ctx, const QString& path, QString* why,
                                                      QString* detail = nullptr);

} // namespace shouju
