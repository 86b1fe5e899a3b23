/*
 * Converts an old database, read through legacy::TableSource, into the program's own database.
 * legacySourceProblem checks that the four expected tables and their required columns exist.
 * importLegacy copies the known columns of those tables into a temporary file in one transaction,
 * checks the result with quick_check and renames it to its target. importIntoFolder builds on that
 * for the data folder: it keeps what ysu.dat held in the backup folder, swaps in the staged file
 * and records the activity. importCommand is the command-line entry, and ImportOutcome carries the
 * result kind, the clerk's message, the log detail and the summary through every step.
 */
#include "app/LegacyImport.h"

#include "app/DataFolder.h"
#include "common/AppContext.h"
#include "common/AtomicFile.h"
#include "common/Clock.h"
#include "common/Prompter.h"
#include "data/Backup.h"
#include "data/ActivityLog.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/PlainReason.h"
#include "data/Templates.h"
#include "receipts/Pinyin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <optional>

namespace shouju {

namespace {

// One expected table. Names are matched without regard to case. Columns give the insert order, and
// the first column is treated as the key when key is set.
struct TableShape
{
    QString name;
    QString key;          // kept as it was; empty for a table without one
    QStringList required; // the import is refused without these
    QStringList columns;  // every column we keep, the key first
};

const QList<TableShape>& ourTables()
{
    // Admin and dataAbout have no key, so their first column is copied as text like the rest.
    static const QList<TableShape> shapes = {
        {QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"), {QStringLiteral("DanBiaoID")},
         QStringList{QStringLiteral("DanBiaoID"), QStringLiteral("DanHao"), QStringLiteral("DanDate"),
                     QStringLiteral("XinName"), QStringLiteral("BanJi"), QStringLiteral("XieHao"),
                     QStringLiteral("fei1"), QStringLiteral("fei2"), QStringLiteral("fei3"), QStringLiteral("fei4"),
                     QStringLiteral("fei5"), QStringLiteral("fei6"), QStringLiteral("zongE"),
                     QStringLiteral("DXzongE"), QStringLiteral("BeiZhu"), QStringLiteral("HuiJi"),
                     QStringLiteral("ShouKuanRen")}},
        {QStringLiteral("you"), QStringLiteral("YouID"), {QStringLiteral("YouID")},
         QStringList{QStringLiteral("YouID"), QStringLiteral("XieHao"), QStringLiteral("XinName"),
                     QStringLiteral("XinNamePY"), QStringLiteral("BanJi"), QStringLiteral("sex"),
                     QStringLiteral("JiaZhangName"), QStringLiteral("tel"), QStringLiteral("ShengDate"),
                     QStringLiteral("StartDate"), QStringLiteral("add"), QStringLiteral("HuJi"),
                     QStringLiteral("BeiZhu"), QStringLiteral("imgUrl")}},
        {QStringLiteral("Admin"), QString(), {QStringLiteral("UserName"), QStringLiteral("Pwd")},
         QStringList{QStringLiteral("UserName"), QStringLiteral("Pwd")}},
        {QStringLiteral("dataAbout"), QString(), {QStringLiteral("showloginYES")},
         QStringList{QStringLiteral("showloginYES")}},
    };
    return shapes;
}

// The source's own spelling of a name, matched without regard to case.
std::optional<QString> sourceName(const QStringList& names, const QString& wanted)
{
    // Returns the first match in the source's own spelling: wanted "DanBiao" against a source
    // table "DANBIAO" gives "DANBIAO".
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    return std::nullopt;
}

bool renameFile(const QString& from, const QString& to, QString* why)
{
    const Status renamed = renameOver(from, to);
    // why is written only on failure, and only when the caller passes a place for it.
    if (!renamed && why)
        *why = renamed.message;
    return renamed.ok;
}

// A free name in folder: stem + ext, else stem(2) + ext, stem(3) + ext …
QString freeName(const QString& folder, const QString& stem, const QString& ext)
{
    QString path = folder + u'/' + stem + ext;
    // For stem "a" and ext ".dat", with a.dat and a(2).dat taken, the loop returns a(3).dat.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + u'/' + stem + QStringLiteral("(%1)").arg(n) + ext;
    return path;
}

ImportOutcome failed(ImportOutcome::Kind kind, const QString& message, const QString& detail = {})
{
    ImportOutcome outcome;
    outcome.kind = kind;
    outcome.message = message;
    // detail falls back to message, so the log always gets text. importCommand prints detail only
    // when it differs.
    outcome.detail = detail.isEmpty() ? message : detail;
    return outcome;
}

} // namespace

QString ImportSummary::text() const
{
    QString text = QStringLiteral("已导入：收据 %1 张，名册 %2 人，账户 %3 个。").arg(receipts).arg(children).arg(accounts);
    // The kept-as and left-behind lines appear only when they have something to say.
    if (!keptAs.isEmpty())
        text += QStringLiteral("\n原来的数据文件已保存为 ") + QDir::toNativeSeparators(keptAs);
    if (!leftBehind.isEmpty())
        text += QStringLiteral("\n没有导入（本程序不用，仍留在旧文件中）：") + leftBehind.join(QStringLiteral("；"));
    return text;
}

QString legacySourceProblem(legacy::TableSource& source)
{
    const QStringList tables = source.tables();
    // The first problem wins. Tables are checked in ourTables order, and each table's presence is
    // checked before its columns.
    for (const TableShape& shape : ourTables()) {
        const auto table = sourceName(tables, shape.name);
        if (!table)
            return QStringLiteral("旧数据文件中没有表 %1，它不是收据程序的数据文件，不能导入。").arg(shape.name);
        const QStringList columns = source.columns(*table);
        for (const QString& column : shape.required)
            if (!sourceName(columns, column))
                return QStringLiteral("旧数据文件的表 %1 中没有列 %2，不能导入。").arg(shape.name, column);
    }
    return {};
}

ImportOutcome importLegacy(legacy::TableSource& source, const QString& finished, Prompter* progress)
{
    // This check is repeated here because the code below dereferences sourceName's results for the
    // four tables without checking them.
    if (const QString problem = legacySourceProblem(source); !problem.isEmpty())
        return failed(ImportOutcome::Refused, problem);

    // The pid keeps two running imports apart: a target "x.imported" under pid 4312 gets
    // "x.imported.import-4312.tmp" beside it.
    const QString temporary =
        finished + QStringLiteral(".import-%1.tmp").arg(QCoreApplication::applicationPid());
    if (const Status created = dbfile::createPrivateFile(temporary); !created)
        return failed(ImportOutcome::Failed, QStringLiteral("无法建立新的数据文件：") + plainReason(created.message),
                      created.message);

    ImportOutcome outcome;
    outcome.kind = ImportOutcome::Done;
    const QStringList tables = source.tables();
    qint64 total = 0;
    // The total serves only the progress display; a negative row count adds nothing.
    for (const TableShape& shape : ourTables())
        total += std::max<qint64>(0, source.rowCount(*sourceName(tables, shape.name)));
    // Tables other than the four are recorded as left behind, not copied.
    for (const QString& table : tables)
        if (!std::any_of(ourTables().begin(), ourTables().end(),
                         [&](const TableShape& s) { return s.name.compare(table, Qt::CaseInsensitive) == 0; }))
            outcome.summary.leftBehind << QStringLiteral("表 ") + table;

    const QString label = QStringLiteral("正在导入旧数据……");
    qint64 done = 0;
    {
        Database db(temporary);
        if (!db.open(nullptr, Database::Mode::CreateNew)) {
            outcome = failed(ImportOutcome::Failed, QStringLiteral("无法建立新的数据文件：") +
                                                        plainReason(db.openFailure().description),
                             db.openFailure().description);
        } else {
            QSqlDatabase conn = db.connection();
            // All four tables go into one transaction, and it is committed only if every table
            // succeeded.
            Transaction transaction(conn);
            for (const TableShape& shape : ourTables()) {
                // After the first failure, the remaining tables are skipped.
                if (!outcome.ok())
                    break;
                const QString table = *sourceName(tables, shape.name);
                const QStringList sourceColumns = source.columns(table);
                // Where each of our columns comes from in the source's rows (-1: not there).
                QList<int> from;
                QStringList kept;
                // kept lists our columns that the source has, in shape order, and from holds each
                // one's index in the source row. Because the key is required, it is always
                // present, first, and at index 0.
                for (const QString& column : shape.columns) {
                    const auto name = sourceName(sourceColumns, column);
                    if (name) {
                        from << int(sourceColumns.indexOf(*name));
                        kept << column;
                    }
                }
                // Source columns we do not keep are reported as left behind.
                for (const QString& column : sourceColumns)
                    if (!sourceName(shape.columns, column))
                        outcome.summary.leftBehind << QStringLiteral("列 %1.%2").arg(shape.name, column);
                const int initialsAt = int(kept.indexOf(QStringLiteral("XinNamePY")));
                const int nameAt = int(kept.indexOf(QStringLiteral("XinName")));
                // A child table with names but no initials column gets an extra column, filled for
                // each row below.
                if (shape.name == QStringLiteral("you") && initialsAt < 0 && nameAt >= 0)
                    kept << QStringLiteral("XinNamePY");
                QStringList quoted;
                for (const QString& column : kept)
                    quoted << u'"' + column + u'"';
                QSqlQuery insert(conn);
                insert.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(shape.name, quoted.join(u','),
                                        QStringList(kept.size(), QStringLiteral("?")).join(u',')));
                qint64 rows = 0;
                // The callback returns false to stop the read, and it sets outcome before it does
                // so.
                const bool read = source.read(table, [&](const legacy::Row& row) {
                    QVariantList values;
                    for (int i = 0; i < from.size(); ++i) {
                        const legacy::Cell& cell = row[std::size_t(from[i])];
                        if (i == 0 && !shape.key.isEmpty()) {
                            bool whole = false;
                            // The key text is trimmed and must be a whole positive number: " 17 "
                            // gives 17, while "0", "-3", "1.5" and "" refuse the whole import.
                            const qint64 key = cell.text.trimmed().toLongLong(&whole);
                            if (!whole || key <= 0) {
                                outcome = failed(ImportOutcome::Failed,
                                                 QStringLiteral("表 %1 中有一行的 %2 不是正整数（“%3”），不能导入。")
                                                     .arg(shape.name, shape.key, cell.text));
                                return false;
                            }
                            values << key;
                        } else {
                            // Null cells are stored as null strings, not as empty text.
                            values << (cell.null ? QVariant(QMetaType(QMetaType::QString)) : QVariant(cell.text));
                        }
                    }
                    if (shape.name == QStringLiteral("you") && nameAt >= 0) {
                        // The initials are worked out only where the old row has none.
                        const QString name = values[nameAt].toString().trimmed();
                        // Without the column the initials are appended, matching the extra column
                        // added above. With the column, only an empty value is filled in.
                        if (initialsAt < 0)
                            values << storedInitials(name);
                        else if (values[initialsAt].toString().isEmpty())
                            values[initialsAt] = storedInitials(name);
                    }
                    for (const QVariant& value : values)
                        insert.addBindValue(value);
                    if (!insert.exec()) {
                        outcome = failed(ImportOutcome::Failed,
                                         QStringLiteral("表 %1 的数据写不进新文件：").arg(shape.name) +
                                             plainReason(insert.lastError().text()),
                                         insert.lastError().text());
                        return false;
                    }
                    ++rows;
                    // done counts rows across all tables, so progress is reported at 500, 1000 and
                    // so on. A false answer from progress cancels the import.
                    if (++done % 500 == 0 && progress && !progress->progress(label, done, total)) {
                        outcome = failed(ImportOutcome::Cancelled, QStringLiteral("导入已取消，没有改动任何文件。"));
                        return false;
                    }
                    return true;
                });
                // A read that stopped without a failure already set in outcome means the source
                // itself failed, and its error becomes the detail.
                if (!read && outcome.ok())
                    outcome = failed(ImportOutcome::Failed,
                                     QStringLiteral("读取旧数据文件的表 %1 时出错，没有导入。").arg(shape.name),
                                     source.error());
                // The row counts are stored even for a table that failed part-way.
                if (shape.name == QStringLiteral("DanBiao"))
                    outcome.summary.receipts = rows;
                else if (shape.name == QStringLiteral("you"))
                    outcome.summary.children = rows;
                else if (shape.name == QStringLiteral("Admin"))
                    outcome.summary.accounts = rows;
            }
            if (outcome.ok() && !transaction.commit())
                outcome = failed(ImportOutcome::Failed,
                                 QStringLiteral("新数据文件没有写成：") + plainReason(conn.lastError().text()),
                                 conn.lastError().text());
            if (outcome.ok()) {
                QSqlQuery check(conn);
                // The check passes only when its first row reads exactly "ok".
                if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
                    check.value(0).toString() != QStringLiteral("ok"))
                    outcome = failed(ImportOutcome::Failed, QStringLiteral("新数据文件没有通过检查，没有使用它。"),
                                     QStringLiteral("quick_check: ") + check.value(0).toString());
            }
        }
    }
    if (progress)
        progress->progress(label, total, total);
    QString why;
    // The rename happens only once the database is closed and every check has passed.
    if (outcome.ok() && !renameFile(temporary, finished, &why))
        outcome = failed(ImportOutcome::Failed, QStringLiteral("新数据文件没有放到位：") + plainReason(why), why);
    if (!outcome.ok())
        dbfile::removeWithCompanions(temporary);
    return outcome;
}

std::unique_ptr<legacy::TableSource> openLegacySource(const AppContext& ctx, const QString& path, QString* why)
{
    // ctx.openLegacy, when set, replaces the Access reader.
    return ctx.openLegacy ? ctx.openLegacy(path, why) : legacy::openAccessFile(path, why);
}

ImportOutcome importIntoFolder(std::unique_ptr<legacy::TableSource> source, AppContext& ctx, bool replace)
{
    const dbfile::Kind current = dbfile::classify(ctx.databasePath);
    // The refusal applies only to our own database that already holds data. An Access file or a
    // missing ysu.dat goes ahead without replace.
    if (current == dbfile::Kind::Sqlite && !replace) {
        const dbfile::Counts counts = dbfile::countRows(ctx.databasePath);
        if (counts.holdsData())
            return failed(ImportOutcome::Refused,
                          QStringLiteral("数据文件 %1 中已经有收据 %2 张、名册 %3 人；要用旧数据替换它，请加 --replace"
                                         "（替换前会先把它备份）。")
                              .arg(QDir::toNativeSeparators(ctx.databasePath))
                              .arg(counts.receipts)
                              .arg(counts.children));
    }
    // The backup folder is made before any work, so the old file has somewhere to go.
    if (const Status made = ensurePrivateFolder(ctx.backupFolder()); !made)
        return failed(ImportOutcome::Failed, QStringLiteral("无法建立备份文件夹 ") + ctx.backupFolder());

    const QString staged = ctx.databasePath + QStringLiteral(".imported");
    ImportOutcome outcome = importLegacy(*source, staged, ctx.prompter);
    // The source is released before ysu.dat is moved.
    source.reset();
    if (!outcome.ok())
        return outcome;

    // Keep what ysu.dat held, then put the new database in its place.
    QString kept;
    QString why;
    // An Access file is kept under a numbered old-version name. Any other existing kind is kept
    // under a timestamp name. When ysu.dat is missing, nothing is kept.
    if (current == dbfile::Kind::Access) {
        kept = freeName(ctx.backupFolder(), QStringLiteral("旧版ysu"), QStringLiteral(".dat"));
    } else if (current != dbfile::Kind::Missing) {
        kept = freeName(ctx.backupFolder(),
                        QStringLiteral("导入前_") + ctx.clock->now().toString(QStringLiteral("yyyyMMdd_HHmmss")),
                        QStringLiteral(".dat"));
    }
    if (!kept.isEmpty() && current == dbfile::Kind::Sqlite) {
        // Our own database is copied, not moved, so it stays in place until the rename below.
        const Status copied = backup::snapshotDatabase(ctx.databasePath, kept);
        // Closing the last connection folds the -wal into the file and removes
        // it, so no stale -wal is left to be read against the new database.
        if (copied) {
            Database live(ctx.databasePath);
            live.open(nullptr);
        }
        // A failed copy, or a -wal file that is still there, stops the import, and the staged file
        // is removed.
        if (!copied || QFileInfo::exists(ctx.databasePath + QStringLiteral("-wal"))) {
            dbfile::removeWithCompanions(staged);
            return failed(ImportOutcome::Failed,
                          QStringLiteral("原来的数据文件没能备份（或正被使用），没有导入：") + plainReason(copied.message),
                          copied.message);
        }
    } else if (!kept.isEmpty() && !renameFile(ctx.databasePath, kept, &why)) {
        dbfile::removeWithCompanions(staged);
        return failed(ImportOutcome::Failed, QStringLiteral("原来的数据文件没能移到数据备份，没有导入：") + plainReason(why), why);
    }
    if (!renameFile(staged, ctx.databasePath, &why)) {
        // If the staged file cannot be put in place, a moved file is put back. A copied database
        // never left its place.
        if (current != dbfile::Kind::Sqlite && !kept.isEmpty())
            renameFile(kept, ctx.databasePath, nullptr);
        dbfile::removeWithCompanions(staged);
        return failed(ImportOutcome::Failed, QStringLiteral("新数据文件没有放到位：") + plainReason(why), why);
    }
    // keptAs is set only once the swap has succeeded.
    outcome.summary.keptAs = kept;
    // The activity is recorded in the database that was just put in place.
    logActivity(ctx.databasePath, activityStamp(ctx.clock->now(), ctx.loggedInUser),
                {QStringLiteral("导入旧数据"), 0, outcome.summary.text()});
    return outcome;
}

int importCommand(AppContext& ctx, const QString& file, bool replace)
{
    QString why;
    std::unique_ptr<legacy::TableSource> source = openLegacySource(ctx, file, &why);
    if (!source) {
        // A file that cannot be opened ends with exit code 1 and the reason on standard error.
        std::fprintf(stderr, "shouju: %s\n", qPrintable(why));
        return 1;
    }
    const ImportOutcome outcome = importIntoFolder(std::move(source), ctx, replace);
    if (!outcome.ok()) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(outcome.message));
        // A second stderr line shows the technical detail when it differs from the message.
        if (outcome.detail != outcome.message)
            std::fprintf(stderr, "shouju: %s\n", qPrintable(outcome.detail));
        return 1;
    }
    // The folder starts like any other: settings of its own if it had none.
    if (!QFileInfo::exists(ctx.settingsPath))
        templates::writeSettingsTemplate(ctx.settingsPath);
    std::printf("%s\n", qPrintable(outcome.summary.text()));
    return 0;
}

} // namespace shouju
