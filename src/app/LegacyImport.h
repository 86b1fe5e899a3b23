#pragma once

#include "legacy/TableSource.h"

#include <QString>
#include <QStringList>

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
    QString keptAs;         // where the file ysu.dat held before was kept
    QString text() const;   // in the clerk's words
};

struct ImportOutcome
{
    enum Kind { Done, Refused, Cancelled, Failed } kind = Failed;
    QString message; // why it is not Done, in the clerk's words
    QString detail;  // the technical text for the log
    ImportSummary summary;
    bool ok() const { return kind == Done; }
};

// Why the old database cannot be imported (a missing table or key column), or empty.
QString legacySourceProblem(legacy::TableSource& source);

// Writes every row of the old database's four tables, keys kept, into a new
// database at `finished`: under a temporary name beside it, in one
// transaction, with the search index, checked with quick_check, then renamed.
// Nothing is left behind on failure or when progress cancels; the source is
// only read.
ImportOutcome importLegacy(legacy::TableSource& source, const QString& finished, Prompter* progress);

// Converts the old database into the data folder's ysu.dat. What ysu.dat held
// before is kept in 数据备份 first: an Access file as 旧版ysu.dat (numbered when
// that exists), a database of ours as 导入前_<date>_<time>.dat. Refuses to
// replace a database that holds receipts or children unless replace is set.
// The source is closed before ysu.dat is moved (a file still open cannot be
// moved on every system).
ImportOutcome importIntoFolder(std::unique_ptr<legacy::TableSource> source, AppContext& ctx, bool replace);

// `shouju --import-legacy FILE [--replace]`: converts without windows,
// progress on standard error, the summary on standard output. The exit code.
int importCommand(AppContext& ctx, const QString& file, bool replace);

// Opens an old database with ctx's opener (the Access reader by default).
std::unique_ptr<legacy::TableSource> openLegacySource(const AppContext& ctx, const QString& path, QString* why);

} // namespace shouju
