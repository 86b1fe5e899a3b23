/*
 * Converts an old database, read through a legacy::TableSource, into a new SQLite database and
 * installs it as the data folder's database. legacySourceProblem first checks the source against
 * the shapes from ourTables. importLegacy then copies each shaped table into a temporary file in
 * one transaction. It asks acceptPartial when rows came up short or the reader reported problems,
 * runs quick_check and renames the result. importIntoFolder adds a refusal for a database that
 * already holds data, a backup of what the folder held and one rename over ctx.databasePath.
 * importCommand drives all this from the command line and writes failures to the error log.
 */
#include "core/legacy/LegacyImport.h"

#include "core/records/Account.h"
#include "core/records/Child.h"
#include "core/records/Receipt.h"

#include "core/backup/Backup.h"
#include "core/base/AppContext.h"
#include "core/base/AtomicFile.h"
#include "core/base/Clock.h"
#include "core/base/DataFolder.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/data/PlainReason.h"
#include "core/data/Templates.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Pinyin.h"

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

// One table to copy: which source columns are mandatory, which are carried over and the words used
// when reporting its counts.
struct TableShape
{
    // Matched against the source's names without regard to case; used verbatim in the insert
    // statement and in importLegacy's per-table branches.
    QString name;
    QString key;          // kept as it was; empty for a table without one
    QStringList required; // the import is refused without these
    // Columns the source lacks are left out of the insert, so new rows take whatever the new table
    // gives unlisted columns.
    QStringList columns;  // every column we keep, the key first
    QString label;        // the rows in the clerk's words: 收据 … 张
    // Written after each count in the shortfall lines.
    QString unit;
};

// Built on the first call as a function-local static and shared afterwards. Its order is the order
// in which legacySourceProblem checks tables and importLegacy copies them: receipts, children,
// accounts, then dataAbout.
const QList<TableShape>& ourTables()
{
    // The records' columns as stored, the key first; the old database spells them the same.
    const auto shapeOf = [](const RecordShape& record, bool keepKey, QStringList required) {
        QStringList columns = record.names(Stored, false);
        // Without the kept key the first stored name is dropped, and the shape's key stays empty.
        // importLegacy then skips its positive-integer and duplicate-key handling for that table.
        if (!keepKey)
            columns.removeFirst();
        return TableShape{record.table, keepKey ? record.key().name : QString(), std::move(required), columns,
                          record.noun, record.unit};
    };
    // The dataAbout shape has no record behind it. It is keyless, and its one kept column is also
    // its one required column.
    static const QList<TableShape> shapes = {
        shapeOf(receiptRecord(), true, {QStringLiteral("DanBiaoID")}),
        shapeOf(childRecord(), true, {QStringLiteral("YouID")}),
        // Accounts get keys of their own.
        shapeOf(accountRecord(), false, {QStringLiteral("UserName"), QStringLiteral("Pwd")}),
        {QStringLiteral("dataAbout"), QString(), {QStringLiteral("showloginYES")},
         QStringList{QStringLiteral("showloginYES")}, QStringLiteral("登录设置"), QStringLiteral("行")},
    };
    return shapes;
}

// The source's own spelling of a name, matched without regard to case.
std::optional<QString> sourceName(const QStringList& names, const QString& wanted)
{
    // The first match wins. For example, wanted "danbiaoid" returns the source's "DanBiaoID"; no
    // match gives nullopt.
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    return std::nullopt;
}

// Turns renameOver's Status into a bool plus message. why may be null and is left untouched on
// success.
bool renameFile(const QString& from, const QString& to, QString* why)
{
    const Status renamed = renameOver(from, to);
    if (!renamed && why)
        *why = renamed.message;
    return renamed.ok;
}

// A free name in folder: stem + ext, else stem(2) + ext, stem(3) + ext …
QString freeName(const QString& folder, const QString& stem, const QString& ext)
{
    // For example, if 旧版ysu.dat and 旧版ysu(2).dat exist in folder, the loop returns 旧版ysu(3).dat.
    QString path = folder + u'/' + stem + ext;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + u'/' + stem + QStringLiteral("(%1)").arg(n) + ext;
    return path;
}

// detail defaults to the message, so the log always gets text. importCommand prints detail as a
// second line only when it differs from message.
ImportOutcome failed(ImportOutcome::Kind kind, const QString& message, const QString& detail = {})
{
    ImportOutcome outcome;
    outcome.kind = kind;
    outcome.message = message;
    outcome.detail = detail.isEmpty() ? message : detail;
    return outcome;
}

} // namespace

// The three counts are always shown. After them come lines for partial, keptAs, settingsMade and
// leftBehind, in that order, each only when set, with paths in native separators.
QString ImportSummary::text() const
{
    QString text = QStringLiteral("已导入：收据 %1 张，名册 %2 人，账户 %3 个。").arg(receipts).arg(children).arg(accounts);
    if (!partial.isEmpty())
        text += QStringLiteral("\n旧数据文件有损坏，只导入了能读出的部分：") + partial.join(QStringLiteral("；"));
    if (!keptAs.isEmpty())
        text += QStringLiteral("\n原来的数据文件已保存为 ") + QDir::toNativeSeparators(keptAs);
    if (!settingsMade.isEmpty())
        text += QStringLiteral("\n文件夹中原来没有设置文件，已按默认设置新建 ") + QDir::toNativeSeparators(settingsMade) +
                QStringLiteral("（学校名称、收据标题、收费项目和班级请在“软件设置”中填写）");
    if (!leftBehind.isEmpty())
        text += QStringLiteral("\n没有导入（本程序不用，仍留在旧文件中）：") + leftBehind.join(QStringLiteral("；"));
    return text;
}

// Stops at the first missing table or required column, so at most one message comes back. Empty
// means every shaped table and required column exists, which importLegacy relies on when it
// dereferences sourceName results unchecked.
QString legacySourceProblem(legacy::TableSource& source)
{
    const QStringList tables = source.tables();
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

ImportOutcome importLegacy(legacy::TableSource& source, const QString& finished, Prompter* progress,
                           const PartialQuestion& acceptPartial)
{
    // This check must come first: every later lookup of a shaped table dereferences sourceName
    // without testing it.
    if (const QString problem = legacySourceProblem(source); !problem.isEmpty())
        return failed(ImportOutcome::Refused, problem);

    // The temporary file sits beside finished and carries the process id. Called from
    // importIntoFolder in process 4242, finished is ysu.dat.imported-4242.tmp and this becomes
    // ysu.dat.imported-4242.tmp.import-4242.tmp.
    const QString temporary =
        finished + QStringLiteral(".import-%1.tmp").arg(QCoreApplication::applicationPid());
    if (const Status created = dbfile::createPrivateFile(temporary); !created)
        return failed(ImportOutcome::Failed, QStringLiteral("无法建立新的数据文件：") + plainReason(created.message),
                      created.message);

    ImportOutcome outcome;
    outcome.kind = ImportOutcome::Done;
    const QStringList tables = source.tables();
    // Only the progress denominator. A negative row count adds zero here and, further down, means
    // no shortfall is claimed for that table.
    qint64 total = 0;
    for (const TableShape& shape : ourTables())
        total += std::max<qint64>(0, source.rowCount(*sourceName(tables, shape.name)));
    // Source tables not in ourTables, compared without case, are only listed in leftBehind and
    // never read.
    for (const QString& table : tables)
        if (!std::any_of(ourTables().begin(), ourTables().end(),
                         [&](const TableShape& s) { return s.name.compare(table, Qt::CaseInsensitive) == 0; }))
            outcome.summary.leftBehind << QStringLiteral("表 ") + table;

    const QString label = QStringLiteral("正在导入旧数据……");
    qint64 done = 0;
    QStringList shortfalls; // tables that gave fewer rows than they count
    QStringList warnings;   // what the file's library reported while reading
    {
        Database db(temporary);
        if (!db.open(nullptr, Database::Mode::CreateNew)) {
            outcome = failed(ImportOutcome::Failed, QStringLiteral("无法建立新的数据文件：") +
                                                        plainReason(db.openFailure().description),
                             db.openFailure().description);
        } else {
            QSqlDatabase conn = db.connection();
            // Nothing is committed unless the commit below is reached with outcome still ok.
            Transaction transaction(conn);
            for (const TableShape& shape : ourTables()) {
                // Once a table has failed, the remaining tables are not read.
                if (!outcome.ok())
                    break;
                const QString table = *sourceName(tables, shape.name);
                const QStringList sourceColumns = source.columns(table);
                // Where each of our columns comes from in the source's rows (-1: not there).
                QList<int> from;
                QStringList kept;
                // from and kept stay parallel: kept[i] is our column and from[i] its index in the
                // source's row. A key present in the source is therefore kept[0], which the
                // callback treats as the key.
                for (const QString& column : shape.columns) {
                    const auto name = sourceName(sourceColumns, column);
                    if (name) {
                        from << int(sourceColumns.indexOf(*name));
                        kept << column;
                    }
                }
                // For example, an extra column Foo in the you table is reported as "表 you 的列 Foo".
                for (const QString& column : sourceColumns)
                    if (!sourceName(shape.columns, column))
                        outcome.summary.leftBehind << QStringLiteral("表 %1 的列 %2").arg(shape.name, column);
                // These are positions in kept, and so also in each row's values list.
                const int initialsAt = int(kept.indexOf(QStringLiteral("XinNamePY")));
                const int nameAt = int(kept.indexOf(QStringLiteral("XinName")));
                // The added XinNamePY has no entry in from. The callback appends its value after
                // the read values, keeping positions aligned with kept.
                if (shape.name == QStringLiteral("you") && initialsAt < 0 && nameAt >= 0)
                    kept << QStringLiteral("XinNamePY");
                // For example, kept {A, B} on table T gives insert into T ("A","B") values (?,?).
                QStringList quoted;
                for (const QString& column : kept)
                    quoted << u'"' + column + u'"';
                QSqlQuery insert(conn);
                insert.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(shape.name, quoted.join(u','),
                                        QStringList(kept.size(), QStringLiteral("?")).join(u',')));
                // rows counts every row read, duplicates included, so it can be compared with the
                // source's own count. imported subtracts the duplicates later.
                qint64 rows = 0;
                qint64 damagedTexts = 0; // long texts the file gave short: imported as read, counted
                qint64 duplicateKeys = 0; // rows under a key an earlier row has: left out, counted
                // The callback returns false to stop reading. If outcome is still ok afterwards,
                // the source itself failed; otherwise outcome says whether a key was rejected, a
                // write failed or progress cancelled.
                const bool read = source.read(table, [&](const legacy::Row& row) {
                    QVariantList values;
                    for (int i = 0; i < from.size(); ++i) {
                        // Each row holds one cell per source column, in the source's column order,
                        // since from indexes into that order.
                        const legacy::Cell& cell = row[std::size_t(from[i])];
                        if (cell.damaged)
                            ++damagedTexts;
                        // The kept key must be a whole positive integer after trimming. " 12 "
                        // gives 12, while "12a", "0" and "-3" fail the whole import and quote the
                        // text.
                        if (i == 0 && !shape.key.isEmpty()) {
                            bool whole = false;
                            const qint64 key = cell.text.trimmed().toLongLong(&whole);
                            if (!whole || key <= 0) {
                                outcome = failed(ImportOutcome::Failed,
                                                 QStringLiteral("表 %1 中有一行的 %2 不是正整数（“%3”），不能导入。")
                                                     .arg(shape.name, shape.key, cell.text));
                                return false;
                            }
                            values << key;
                        } else {
                            // A NULL cell is bound as a null QString-typed variant, so it is
                            // stored as SQL NULL, not as empty text.
                            values << (cell.null ? QVariant(QMetaType(QMetaType::QString)) : QVariant(cell.text));
                        }
                    }
                    // An existing non-empty XinNamePY is kept as read. Otherwise storedInitials
                    // computes it from the trimmed XinName.
                    if (shape.name == QStringLiteral("you") && nameAt >= 0) {
                        // The initials are worked out only where the old row has none.
                        const QString name = values[nameAt].toString().trimmed();
                        if (initialsAt < 0)
                            values << storedInitials(name);
                        else if (values[initialsAt].toString().isEmpty())
                            values[initialsAt] = storedInitials(name);
                    }
                    // Values are bound by position, so their order must match the column list
                    // prepared above.
                    for (const QVariant& value : values)
                        insert.addBindValue(value);
                    const bool inserted = insert.exec();
                    // Recognized by SQLite's constraint message naming this table's key. The row
                    // is skipped but still counted in rows, so the count check below does not also
                    // report it as missing.
                    if (!inserted && !shape.key.isEmpty() &&
                        insert.lastError().text().contains(QStringLiteral("UNIQUE constraint failed: %1.%2")
                                                               .arg(shape.name, shape.key))) {
                        // Two rows under one key: the file is damaged; the first row stays.
                        ++duplicateKeys;
                        ++rows;
                        return true;
                    }
                    // Any other insert error ends the whole import, including a constraint failure
                    // on a keyless table.
                    if (!inserted) {
                        outcome = failed(ImportOutcome::Failed,
                                         QStringLiteral("表 %1 的数据写不进新文件：").arg(shape.name) +
                                             plainReason(insert.lastError().text()),
                                         insert.lastError().text());
                        return false;
                    }
                    ++rows;
                    // done runs across all tables, and skipped duplicates do not advance it. Every
                    // 500th inserted row asks progress; a false answer cancels, and the temporary
                    // file is then removed.
                    if (++done % 500 == 0 && progress && !progress->progress(label, done, total)) {
                        outcome = failed(ImportOutcome::Cancelled, QStringLiteral("导入已取消，没有改动任何文件。"));
                        return false;
                    }
                    return true;
                });
                // The clerk's message names the failing row as rows + 1, so 120 rows read reports
                // row 121. The detail keeps the count and source.error().
                if (!read && outcome.ok())
                    outcome = failed(ImportOutcome::Failed,
                                     QStringLiteral("旧数据文件已损坏：表 %1 读到第 %2 行时出错。没有导入，没有改动任何文件。")
                                         .arg(shape.name)
                                         .arg(rows + 1),
                                     QStringLiteral("%1: table %2 after %3 rows: %4")
                                         .arg(table, shape.name)
                                         .arg(rows)
                                         .arg(source.error()));
                // Warnings are gathered across tables without repeats. Any warning alone, even
                // with full counts, sends the import to acceptPartial.
                for (const QString& warning : source.warnings())
                    if (!warnings.contains(warning))
                        warnings << warning;
                const qint64 counted = source.rowCount(table);
                // For example, counted 1000 and 998 rows read gives one line with both numbers;
                // the unit fills both %4 places.
                if (read && outcome.ok() && counted >= 0 && rows < counted)
                    shortfalls << QStringLiteral("%1：文件记录 %2 %4，读出 %3 %4")
                                      .arg(shape.label)
                                      .arg(counted)
                                      .arg(rows)
                                      .arg(shape.unit);
                // arg(unit, key) fills %3 and %4. This line is added only when the table was read
                // through.
                if (read && outcome.ok() && duplicateKeys > 0)
                    shortfalls << QStringLiteral("%1：%2 %3的编号 %4 与前面的重复，没有导入")
                                      .arg(shape.label)
                                      .arg(duplicateKeys)
                                      .arg(shape.unit, shape.key);
                if (read && outcome.ok() && damagedTexts > 0)
                    shortfalls << QStringLiteral("%1：%2 个长文本（备注）读不完整").arg(shape.label).arg(damagedTexts);
                // The dataAbout table sets no summary field.
                const qint64 imported = rows - duplicateKeys;
                if (shape.name == QStringLiteral("DanBiao"))
                    outcome.summary.receipts = imported;
                else if (shape.name == QStringLiteral("you"))
                    outcome.summary.children = imported;
                else if (shape.name == QStringLiteral("Admin"))
                    outcome.summary.accounts = imported;
            }
            // Problems are shown one per line. Without acceptPartial, or on a no, the import fails
            // with rowsMissing set, even when only warnings were reported.
            if (outcome.ok() && (!shortfalls.isEmpty() || !warnings.isEmpty())) {
                QStringList counts = shortfalls;
                if (!warnings.isEmpty())
                    counts << QStringLiteral("读取时旧数据文件报告了损坏（详见错误日志 eErrLog.log）");
                const QString text = counts.join(u'\n');
                const QString technical = QStringLiteral("partial read: ") + counts.join(QStringLiteral("; ")) +
                                          QStringLiteral("; the reader said: ") + warnings.join(QStringLiteral(" | "));
                // On yes, partial keeps the lines and detail the technical text, which
                // importIntoFolder writes to the error log.
                if (acceptPartial && acceptPartial(text)) {
                    outcome.summary.partial = counts;
                    outcome.detail = technical;
                } else {
                    outcome = failed(ImportOutcome::Failed,
                                     QStringLiteral("旧数据文件有损坏，有记录读不出来：\n") + text +
                                         QStringLiteral("\n没有导入，没有改动任何文件。"),
                                     technical);
                    outcome.rowsMissing = true;
                }
            }
            // The commit comes only after partial data was accepted, so a refused import commits
            // nothing.
            if (outcome.ok() && !transaction.commit())
                outcome = failed(ImportOutcome::Failed,
                                 QStringLiteral("新数据文件没有写成：") + plainReason(conn.lastError().text()),
                                 conn.lastError().text());
            // quick_check runs on the committed file through the same connection. Anything but
            // "ok" in the first row rejects it, and the detail records what it returned.
            if (outcome.ok()) {
                QSqlQuery check(conn);
                if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
                    check.value(0).toString() != QStringLiteral("ok"))
                    outcome = failed(ImportOutcome::Failed, QStringLiteral("新数据文件没有通过检查，没有使用它。"),
                                     QStringLiteral("quick_check: ") + check.value(0).toString());
            }
        }
    }
    // Sent after the database is closed, also on failure or cancel, so a progress display reaches
    // its end.
    if (progress)
        progress->progress(label, total, total);
    QString why;
    if (outcome.ok() && !renameFile(temporary, finished, &why))
        outcome = failed(ImportOutcome::Failed, QStringLiteral("新数据文件没有放到位：") + plainReason(why), why);
    // Any failure, cancel included, removes the temporary file and its companions, so nothing is
    // left beside finished.
    if (!outcome.ok())
        dbfile::removeWithCompanions(temporary);
    return outcome;
}

std::unique_ptr<legacy::TableSource> openLegacySource(const AppContext& ctx, const QString& path, QString* why,
                                                      QString* detail)
{
    // A set ctx.openLegacy replaces the default Access reader. Its failure fills only why, which
    // is copied into detail so the log has text.
    if (ctx.openLegacy) {
        auto source = ctx.openLegacy(path, why);
        if (!source && detail)
            *detail = *why;
        return source;
    }
    // The default reader is passed code page 936 and the detail pointer.
    return legacy::openAccessFile(path, why, 936, detail);
}

ImportOutcome importIntoFolder(std::unique_ptr<legacy::TableSource> source, AppContext& ctx, bool replace,
                               const PartialQuestion& acceptPartial)
{
    const dbfile::Kind current = dbfile::classify(ctx.databasePath);
    // Only an existing SQLite database is refused, and only when holdsData says so and replace is
    // unset. The message shows its receipt and child counts.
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
    // The process id in the name tells a later start whether its maker still runs.
    const QString staged =
        ctx.databasePath + QStringLiteral(".imported-%1.tmp").arg(QCoreApplication::applicationPid());
    // staged is the finished path for importLegacy, which renames its own temporary file onto it.
    ImportOutcome outcome = importLegacy(*source, staged, ctx.prompter, acceptPartial);
    source.reset();
    if (!outcome.ok())
        return outcome;
    // The backup folder must exist before freeName picks a name in it. On failure the staged
    // database is removed.
    if (const Status made = ensurePrivateFolder(ctx.backupFolder()); !made) {
        dbfile::removeWithCompanions(staged);
        return failed(ImportOutcome::Failed,
                      QStringLiteral("无法建立备份文件夹 ") + QDir::toNativeSeparators(ctx.backupFolder()) +
                          QStringLiteral("，没有导入：") + plainReason(made.message),
                      made.message);
    }

    // Keep what ysu.dat held, then put the new database in its place.
    QString kept;
    QString why;
    // An Access file is kept as 旧版ysu.dat, numbered when taken. Any other existing kind is named
    // from the clock as yyyyMMdd_HHmmss. A missing file leaves kept empty and gets no backup.
    if (current == dbfile::Kind::Access) {
        kept = freeName(ctx.backupFolder(), QStringLiteral("旧版ysu"), QStringLiteral(".dat"));
    } else if (current != dbfile::Kind::Missing) {
        kept = freeName(ctx.backupFolder(),
                        QStringLiteral("导入前_") + ctx.clock->now().toString(QStringLiteral("yyyyMMdd_HHmmss")),
                        QStringLiteral(".dat"));
    }
    if (!kept.isEmpty() && current == dbfile::Kind::Sqlite) {
        const Status copied = backup::snapshotDatabase(ctx.databasePath, kept);
        // Closing the last connection folds the -wal into the file and removes
        // it, so no stale -wal is left to be read against the new database.
        if (copied) {
            Database live(ctx.databasePath);
            live.open(nullptr);
        }
        if (!copied) {
            dbfile::removeWithCompanions(staged);
            return failed(ImportOutcome::Failed,
                          QStringLiteral("原来的数据文件没能备份，没有导入：") + plainReason(copied.message),
                          copied.message);
        }
        // After the close above, a -wal that is still there means another connection holds the
        // database. The import stops and removes the staged file and the new backup.
        if (QFileInfo::exists(ctx.databasePath + QStringLiteral("-wal"))) {
            dbfile::removeWithCompanions(staged);
            QFile::remove(kept);
            return failed(ImportOutcome::Failed,
                          QStringLiteral("原来的数据文件正被使用（本程序的另一个窗口或另一台电脑），没有导入。"
                                         "请关闭其他正在使用它的程序后再试。"),
                          ctx.databasePath + QStringLiteral(": in use (its -wal stays after the last close)"));
        }
    } else if (!kept.isEmpty()) {
        // Copied, not moved: until the one rename below, ysu.dat is the old
        // file, and after it the finished conversion; no instant without one.
        if (const Status copied = copyFileAtomically(ctx.databasePath, kept, FileAccess::OwnerOnly); !copied) {
            dbfile::removeWithCompanions(staged);
            return failed(ImportOutcome::Failed,
                          QStringLiteral("原来的数据文件没能保存到数据备份，没有导入：") + plainReason(copied.message),
                          copied.message);
        }
    }
    // A single rename replaces ysu.dat. If it fails, this import's backup and the staged file are
    // removed, so the folder is as it was.
    if (!renameFile(staged, ctx.databasePath, &why)) {
        if (!kept.isEmpty())
            QFile::remove(kept);
        dbfile::removeWithCompanions(staged);
        return failed(ImportOutcome::Failed, QStringLiteral("新数据文件没有放到位：") + plainReason(why), why);
    }
    // Set only once the rename has succeeded.
    outcome.summary.keptAs = kept;
    // The folder starts like any other: settings of its own if it had none.
    if (!QFileInfo::exists(ctx.settingsPath)) {
        if (const Status written = templates::writeSettingsTemplate(ctx.settingsPath); written)
            outcome.summary.settingsMade = ctx.settingsPath;
        else
            outcome.detail = written.message;
    }
    // Every finished import is logged with its summary text. A partial one is also written to the
    // error log with the technical detail.
    logActivity(ctx.databasePath, activityStamp(ctx.clock->now(), ctx.loggedInUser),
                {QStringLiteral("导入旧数据"), 0, outcome.summary.text()});
    if (!outcome.summary.partial.isEmpty()) {
        ActionErrors errors;
        errors.fail(ErrDatabase, outcome.detail);
        ErrLog(ctx.logPath, QStringLiteral("importLegacy"), errors, ctx.clock->now());
    }
    return outcome;
}

// Returns 0 on success and 1 on any failure. Failures go to standard error and the error log.
int importCommand(AppContext& ctx, const QString& file, bool replace, bool acceptPartial)
{
    legacy::removeAbandonedReaderFiles();
    QString why;
    QString detail;
    std::unique_ptr<legacy::TableSource> source = openLegacySource(ctx, file, &why, &detail);
    if (!source) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(why));
        // detail is printed as a second line only when it adds something to why.
        if (detail != why)
            std::fprintf(stderr, "shouju: %s\n", qPrintable(detail));
        ActionErrors errors;
        errors.fail(ErrDatabase, detail);
        ErrLog(ctx.logPath, QStringLiteral("importLegacy"), errors, ctx.clock->now());
        return 1;
    }
    // The answer to a partial import is fixed in advance by the flag; the counts text is not shown
    // before answering.
    ImportOutcome outcome = importIntoFolder(std::move(source), ctx, replace, [&](const QString&) {
        return acceptPartial;
    });
    if (!outcome.ok()) {
        QString message = outcome.message;
        // rowsMissing adds the hint to retry with --accept-partial.
        if (outcome.rowsMissing)
            message += QStringLiteral("\n要导入能读出的部分，请加 --accept-partial。");
        std::fprintf(stderr, "shouju: %s\n", qPrintable(message));
        if (outcome.detail != outcome.message)
            std::fprintf(stderr, "shouju: %s\n", qPrintable(outcome.detail));
        ActionErrors errors;
        errors.fail(ErrDatabase, outcome.detail);
        ErrLog(ctx.logPath, QStringLiteral("importLegacy"), errors, ctx.clock->now());
        return 1;
    }
    std::printf("%s\n", qPrintable(outcome.summary.text()));
    return 0;
}

} // namespace shouju
