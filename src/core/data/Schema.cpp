#include "core/data/Schema.h"

#include "core/data/BooksRules.h"

#include "core/base/Prompter.h"
#include "core/records/Account.h"
#include "core/records/Child.h"
#include "core/records/FeePlan.h"
#include "core/records/Receipt.h"
#include "core/records/Record.h"
#include "core/text/Gbk.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>

namespace shouju::schema {

namespace {

// Version 1: the four tables. Text compares without regard to case as the
// office's old database did; keys are never reused after a delete.
const QStringList kVersion1 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS DanBiao (
        DanBiaoID INTEGER PRIMARY KEY AUTOINCREMENT,
        DanHao TEXT COLLATE NOCASE, DanDate TEXT COLLATE NOCASE,
        XinName TEXT COLLATE NOCASE, BanJi TEXT COLLATE NOCASE, XieHao TEXT COLLATE NOCASE,
        fei1 TEXT COLLATE NOCASE, fei2 TEXT COLLATE NOCASE, fei3 TEXT COLLATE NOCASE,
        fei4 TEXT COLLATE NOCASE, fei5 TEXT COLLATE NOCASE, fei6 TEXT COLLATE NOCASE,
        zongE TEXT COLLATE NOCASE, DXzongE TEXT COLLATE NOCASE, BeiZhu TEXT COLLATE NOCASE,
        HuiJi TEXT COLLATE NOCASE, ShouKuanRen TEXT COLLATE NOCASE))"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS you (
        YouID INTEGER PRIMARY KEY AUTOINCREMENT,
        XieHao TEXT COLLATE NOCASE, XinName TEXT COLLATE NOCASE, XinNamePY TEXT COLLATE NOCASE,
        BanJi TEXT COLLATE NOCASE, sex TEXT COLLATE NOCASE, JiaZhangName TEXT COLLATE NOCASE,
        tel TEXT COLLATE NOCASE, ShengDate TEXT COLLATE NOCASE, StartDate TEXT COLLATE NOCASE,
        "add" TEXT COLLATE NOCASE, HuJi TEXT COLLATE NOCASE, BeiZhu TEXT COLLATE NOCASE,
        imgUrl TEXT COLLATE NOCASE))"),
    // The password digest compares exactly; the user name without regard to case.
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS Admin (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        UserName TEXT COLLATE NOCASE, Pwd TEXT))"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS dataAbout (showloginYES TEXT COLLATE NOCASE)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS DanBiao_DanHao ON DanBiao (DanHao)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS you_XinName ON you (XinName)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS you_XieHao ON you (XieHao)"),
};

// Version 2 made a trigram index of the receipts' searched columns that kept
// every trigram's positions; version 5 replaces it, so a file upgraded from
// version 1 builds only the new one.
const QStringList kVersion2 = {};

// Version 3: deleted receipts and children wait in a recycle table of their
// own, keys kept, until they are brought back.
const QStringList kVersion3 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS DanBiao_deleted (
        RecycleID INTEGER PRIMARY KEY AUTOINCREMENT, DeletedAt TEXT, DeletedBy TEXT COLLATE NOCASE,
        DanBiaoID INTEGER, DanHao TEXT COLLATE NOCASE, DanDate TEXT COLLATE NOCASE,
        XinName TEXT COLLATE NOCASE, BanJi TEXT COLLATE NOCASE, XieHao TEXT COLLATE NOCASE,
        fei1 TEXT COLLATE NOCASE, fei2 TEXT COLLATE NOCASE, fei3 TEXT COLLATE NOCASE,
        fei4 TEXT COLLATE NOCASE, fei5 TEXT COLLATE NOCASE, fei6 TEXT COLLATE NOCASE,
        zongE TEXT COLLATE NOCASE, DXzongE TEXT COLLATE NOCASE, BeiZhu TEXT COLLATE NOCASE,
        HuiJi TEXT COLLATE NOCASE, ShouKuanRen TEXT COLLATE NOCASE))"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS you_deleted (
        RecycleID INTEGER PRIMARY KEY AUTOINCREMENT, DeletedAt TEXT, DeletedBy TEXT COLLATE NOCASE,
        YouID INTEGER, XieHao TEXT COLLATE NOCASE, XinName TEXT COLLATE NOCASE, XinNamePY TEXT COLLATE NOCASE,
        BanJi TEXT COLLATE NOCASE, sex TEXT COLLATE NOCASE, JiaZhangName TEXT COLLATE NOCASE,
        tel TEXT COLLATE NOCASE, ShengDate TEXT COLLATE NOCASE, StartDate TEXT COLLATE NOCASE,
        "add" TEXT COLLATE NOCASE, HuJi TEXT COLLATE NOCASE, BeiZhu TEXT COLLATE NOCASE,
        imgUrl TEXT COLLATE NOCASE))"),
};

// Version 4: the activity log, one line per change, written with the change.
const QStringList kVersion4 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ActivityLog (
        ID INTEGER PRIMARY KEY AUTOINCREMENT, At TEXT, UserName TEXT COLLATE NOCASE,
        Action TEXT COLLATE NOCASE, RecordKey INTEGER, Summary TEXT COLLATE NOCASE))"),
};

// Version 5: the trigram index that finds a typed text inside the receipts'
// searched columns without reading every receipt, kept current by triggers.
// It holds which rows have a trigram, not where (detail=none) nor the
// columns' lengths (columnsize=0): a quarter of the receipts' own size instead
// of more than all of it. It only narrows a search down; the search compares
// the columns themselves.
const QStringList kVersion5 = {
    QStringLiteral("DROP TRIGGER IF EXISTS DanBiao_search_insert"),
    QStringLiteral("DROP TRIGGER IF EXISTS DanBiao_search_delete"),
    QStringLiteral("DROP TRIGGER IF EXISTS DanBiao_search_update"),
    QStringLiteral("DROP TABLE IF EXISTS DanBiao_search"),
    QStringLiteral("CREATE VIRTUAL TABLE DanBiao_search USING fts5(DanHao, XinName, XieHao, BanJi, DanDate, "
                   "content='DanBiao', content_rowid='DanBiaoID', tokenize='trigram', detail=none, columnsize=0)"),
    QStringLiteral(R"(CREATE TRIGGER DanBiao_search_insert AFTER INSERT ON DanBiao BEGIN
        INSERT INTO DanBiao_search (rowid, DanHao, XinName, XieHao, BanJi, DanDate)
        VALUES (new.DanBiaoID, new.DanHao, new.XinName, new.XieHao, new.BanJi, new.DanDate); END)"),
    QStringLiteral(R"(CREATE TRIGGER DanBiao_search_delete AFTER DELETE ON DanBiao BEGIN
        INSERT INTO DanBiao_search (DanBiao_search, rowid, DanHao, XinName, XieHao, BanJi, DanDate)
        VALUES ('delete', old.DanBiaoID, old.DanHao, old.XinName, old.XieHao, old.BanJi, old.DanDate); END)"),
    QStringLiteral(R"(CREATE TRIGGER DanBiao_search_update AFTER UPDATE ON DanBiao BEGIN
        INSERT INTO DanBiao_search (DanBiao_search, rowid, DanHao, XinName, XieHao, BanJi, DanDate)
        VALUES ('delete', old.DanBiaoID, old.DanHao, old.XinName, old.XieHao, old.BanJi, old.DanDate);
        INSERT INTO DanBiao_search (rowid, DanHao, XinName, XieHao, BanJi, DanDate)
        VALUES (new.DanBiaoID, new.DanHao, new.XinName, new.XieHao, new.BanJi, new.DanDate); END)"),
};

Status failure(const QSqlError& error)
{
    return Status::failure(ErrDatabase, error.text());
}

// Fills the new index from the receipts in pieces, so that a long register
// shows how far it has come once it has taken more than a second.
Status fillSearchIndex(QSqlQuery& query, Prompter* prompter)
{
    if (!query.exec(QStringLiteral("select count(*), ifnull(max(DanBiaoID), 0) from DanBiao")) || !query.next())
        return failure(query.lastError());
    const qint64 total = query.value(0).toLongLong();
    query.finish();
    const QString label = QStringLiteral("正在更新收据的查找索引……");
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    qint64 done = 0;
    qint64 after = std::numeric_limits<qint64>::min();
    constexpr int kPiece = 50000;
    while (true) {
        query.prepare(QStringLiteral("select count(*), max(DanBiaoID) from (select DanBiaoID from DanBiao where "
                                     "DanBiaoID > ? order by DanBiaoID limit %1)")
                          .arg(kPiece));
        query.addBindValue(after);
        if (!query.exec() || !query.next())
            return failure(query.lastError());
        const qint64 count = query.value(0).toLongLong();
        const qint64 last = query.value(1).toLongLong();
        query.finish();
        if (count == 0)
            break;
        query.prepare(QStringLiteral("INSERT INTO DanBiao_search (rowid, DanHao, XinName, XieHao, BanJi, DanDate) "
                                     "SELECT DanBiaoID, DanHao, XinName, XieHao, BanJi, DanDate FROM DanBiao "
                                     "WHERE DanBiaoID > ? AND DanBiaoID <= ?"));
        query.addBindValue(after);
        query.addBindValue(last);
        if (!query.exec())
            return failure(query.lastError());
        done += count;
        after = last;
        if (prompter && (shown || clock.elapsed() > 1000)) {
            shown = true;
            prompter->progress(label, done, total + 1);
        }
    }
    if (shown)
        prompter->progress(label, total + 1, total + 1);
    return Status::success();
}

// Version 6: every receipt number ever saved, in a register no deletion or
// restore shrinks: the numbering treats every registered number as taken.
// Kept by triggers, so that every way a receipt is written (the editor, an
// import, a copy between stores, the recycle bin) registers its number in the
// same transaction.
const QStringList kVersion6 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ReceiptNumbers (
        DanHao TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, FirstSavedAt TEXT, State TEXT COLLATE NOCASE,
        DanBiaoID INTEGER, Summary TEXT COLLATE NOCASE))"),
    QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS ReceiptNumbers_insert AFTER INSERT ON DanBiao
        WHEN trim(coalesce(new.DanHao, '')) <> '' BEGIN
        INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        VALUES (new.DanHao, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), '有效', new.DanBiaoID,
                trim(coalesce(new.XinName, '') || ' ' || coalesce(new.zongE, '')))
        ON CONFLICT (DanHao) DO UPDATE SET State = '有效', DanBiaoID = excluded.DanBiaoID,
                                          Summary = excluded.Summary; END)"),
    QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS ReceiptNumbers_update
        AFTER UPDATE OF DanHao, XinName, zongE ON DanBiao BEGIN
        UPDATE ReceiptNumbers SET State = '已删除' WHERE DanHao = old.DanHao AND DanBiaoID = old.DanBiaoID
            AND old.DanHao IS NOT new.DanHao;
        INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        SELECT new.DanHao, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), '有效', new.DanBiaoID,
               trim(coalesce(new.XinName, '') || ' ' || coalesce(new.zongE, ''))
        WHERE trim(coalesce(new.DanHao, '')) <> ''
        ON CONFLICT (DanHao) DO UPDATE SET State = '有效', DanBiaoID = excluded.DanBiaoID,
                                          Summary = excluded.Summary; END)"),
    QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS ReceiptNumbers_delete AFTER DELETE ON DanBiao BEGIN
        UPDATE ReceiptNumbers SET State = '已删除' WHERE DanHao = old.DanHao AND DanBiaoID = old.DanBiaoID; END)"),
    // What was saved before the register: the receipts (dated as they were) and the recycle bin's.
    QStringLiteral(R"(INSERT OR IGNORE INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        SELECT DanHao, DanDate, '有效', DanBiaoID, trim(coalesce(XinName, '') || ' ' || coalesce(zongE, ''))
        FROM DanBiao WHERE trim(coalesce(DanHao, '')) <> '' ORDER BY DanBiaoID)"),
    QStringLiteral(R"(INSERT OR IGNORE INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        SELECT DanHao, DanDate, '已删除', DanBiaoID, trim(coalesce(XinName, '') || ' ' || coalesce(zongE, ''))
        FROM DanBiao_deleted WHERE trim(coalesce(DanHao, '')) <> '' ORDER BY RecycleID)"),
};

// Version 7: receipt books; what happened to a receipt after it was saved: voided (who,
// when, why), the receipt it reverses, how often it was printed. Its own
// table, keyed as the receipt, so that a receipt in the recycle bin finds its
// state again when it is brought back. A voided number stays 作废 in the
// register whatever happens to its receipt.
const QStringList kVersion7 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ReceiptState (
        DanBiaoID INTEGER PRIMARY KEY, VoidedAt TEXT, VoidedBy TEXT COLLATE NOCASE,
        VoidReason TEXT COLLATE NOCASE, ReversalOf INTEGER, PrintCount INTEGER NOT NULL DEFAULT 0,
        LastPrintedAt TEXT))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS ReceiptState_ReversalOf ON ReceiptState (ReversalOf)"),
    // Receipt books by their number range: the numbering takes the open book's numbers first.
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ReceiptBooks (
        BookID INTEGER PRIMARY KEY AUTOINCREMENT, FirstNumber TEXT NOT NULL, LastNumber TEXT NOT NULL,
        ReceivedBy TEXT COLLATE NOCASE, ReceivedAt TEXT, ReconciledAt TEXT, ReconciledBy TEXT COLLATE NOCASE))"),
    QStringLiteral("DROP TRIGGER IF EXISTS ReceiptNumbers_insert"),
    QStringLiteral(R"(CREATE TRIGGER ReceiptNumbers_insert AFTER INSERT ON DanBiao
        WHEN trim(coalesce(new.DanHao, '')) <> '' BEGIN
        INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        VALUES (new.DanHao, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'),
                CASE WHEN EXISTS (SELECT 1 FROM ReceiptState s WHERE s.DanBiaoID = new.DanBiaoID
                                  AND s.VoidedAt IS NOT NULL) THEN '作废' ELSE '有效' END,
                new.DanBiaoID, trim(coalesce(new.XinName, '') || ' ' || coalesce(new.zongE, '')))
        ON CONFLICT (DanHao) DO UPDATE SET State = excluded.State, DanBiaoID = excluded.DanBiaoID,
                                          Summary = excluded.Summary; END)"),
    QStringLiteral("DROP TRIGGER IF EXISTS ReceiptNumbers_delete"),
    QStringLiteral(R"(CREATE TRIGGER ReceiptNumbers_delete AFTER DELETE ON DanBiao BEGIN
        UPDATE ReceiptNumbers SET State = '已删除' WHERE DanHao = old.DanHao AND DanBiaoID = old.DanBiaoID
            AND State <> '作废'; END)"),
};

// Version 8: accounts with roles, passwords hashed with Argon2id, and the
// failed logins that make a name wait.
const QStringList kVersion8 = {QStringLiteral(R"(CREATE TABLE IF NOT EXISTS LoginFailures (
        UserName TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, Failures INTEGER NOT NULL DEFAULT 0, LockedUntil TEXT))")};

// Runs statements that add columns, passing over a column a table has
// already (a step run again on a file that has them is no fault).
std::function<Status(QSqlQuery&, Prompter*)> addingColumns(std::function<QStringList()> statements)
{
    return [statements = std::move(statements)](QSqlQuery& query, Prompter*) {
        for (const QString& statement : statements())
            if (!query.exec(statement) && !query.lastError().text().contains(QStringLiteral("duplicate column name")))
                return failure(query.lastError());
        return Status::success();
    };
}

// Version 8's columns: the accounts', and who wrote each log line from where
// (filled on a server; kept when a server's log comes into a file).
QStringList version8Columns()
{
    QStringList statements;
    for (const char* column : {"PwdHash", "Role", "Disabled", "MustChange"})
        statements << addColumn(accountRecord(), QString::fromLatin1(column));
    return statements << QStringLiteral("ALTER TABLE ActivityLog ADD COLUMN DbRole TEXT COLLATE NOCASE")
                      << QStringLiteral("ALTER TABLE ActivityLog ADD COLUMN Host TEXT COLLATE NOCASE");
}

// Version 9: how each receipt was paid and who first saved it; the days each
// cashier closed (one open close per day and cashier; a reopened one stays
// with its reason).
const QStringList kVersion9 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS DayCloses (
        CloseID INTEGER PRIMARY KEY AUTOINCREMENT, Day TEXT NOT NULL, Cashier TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
        Receipts INTEGER NOT NULL DEFAULT 0, Total TEXT, CashTotal TEXT, MethodTotals TEXT, CashCounted TEXT,
        Difference TEXT, ClosedBy TEXT COLLATE NOCASE, ClosedAt TEXT, ReopenedAt TEXT, ReopenedBy TEXT COLLATE NOCASE,
        ReopenReason TEXT))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS DayCloses_open ON DayCloses (Day, Cashier) WHERE ReopenedAt IS NULL"),
};

QStringList version9Columns()
{
    return addColumn(receiptRecord(), QStringLiteral("PayMethod")) +
           addColumn(receiptRecord(), QStringLiteral("SavedBy"));
}

// Version 10: what each class owes per period (收费标准), from a day on; one
// plan per class, period kind and first day.
const QStringList kVersion10 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS FeePlans (
        PlanID INTEGER PRIMARY KEY AUTOINCREMENT, BanJi TEXT NOT NULL COLLATE NOCASE, PeriodKind TEXT NOT NULL,
        ValidFrom TEXT NOT NULL, fei1 TEXT, fei2 TEXT, fei3 TEXT, fei4 TEXT, fei5 TEXT, fei6 TEXT,
        SiblingPercent TEXT, SiblingColumn TEXT))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS FeePlans_from ON FeePlans (BanJi, PeriodKind, ValidFrom)"),
};

// Version 11: what each child owes for a period (应收), one bill per child,
// period kind and period, with the plan's amounts; the reductions are lines of
// their own, never edited amounts.
const QStringList kVersion11 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS Bills (
        BillID INTEGER PRIMARY KEY AUTOINCREMENT, YouID INTEGER NOT NULL, PeriodKind TEXT NOT NULL, Period TEXT NOT NULL,
        PlanID INTEGER, fei1 TEXT, fei2 TEXT, fei3 TEXT, fei4 TEXT, fei5 TEXT, fei6 TEXT, CreatedAt TEXT,
        CreatedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS Bills_child_period ON Bills (YouID, PeriodKind, Period)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS BillReductions (
        ReductionID INTEGER PRIMARY KEY AUTOINCREMENT, BillID INTEGER NOT NULL, FeeColumn INTEGER NOT NULL,
        Amount TEXT NOT NULL, Reason TEXT, CreatedAt TEXT, CreatedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillReductions_bill ON BillReductions (BillID)"),
};

// Version 12: the day a child left (离园).
QStringList version12Columns()
{
    return addColumn(childRecord(), QStringLiteral("LeaveDate"));
}

// Version 13: what paid the bills: each receipt's amounts per bill and fee
// column (BillID 0: the child's credit, 预收), and reductions a child keeps
// over a range of periods, whose lines on bills name them.
const QStringList kVersion13 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS BillPayments (
        PaymentID INTEGER PRIMARY KEY AUTOINCREMENT, DanBiaoID INTEGER NOT NULL, YouID INTEGER NOT NULL,
        BillID INTEGER NOT NULL, FeeColumn INTEGER NOT NULL, Amount TEXT NOT NULL, CreatedAt TEXT,
        CreatedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillPayments_receipt ON BillPayments (DanBiaoID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillPayments_child ON BillPayments (YouID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillPayments_bill ON BillPayments (BillID)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS StandingReductions (
        StandingID INTEGER PRIMARY KEY AUTOINCREMENT, YouID INTEGER NOT NULL, FeeColumn INTEGER NOT NULL,
        Amount TEXT, Percent TEXT, FromDate TEXT NOT NULL, ToDate TEXT, Reason TEXT, CreatedAt TEXT,
        CreatedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS StandingReductions_child ON StandingReductions (YouID)"),
};
QStringList version13Columns()
{
    return {QStringLiteral("ALTER TABLE BillReductions ADD COLUMN StandingID INTEGER")};
}

// Version 14: attendance and the meal fund: the days a month's calendar
// changes (放假, 补课), each child's absences, the meal refunds settled (each
// row a change, the sum what was settled), and the fund's spending; a plan's meal refund rule.
const QStringList kVersion14 = {
    QStringLiteral("CREATE TABLE IF NOT EXISTS SchoolDays (Day TEXT PRIMARY KEY, Kind TEXT NOT NULL)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS Attendance (
        YouID INTEGER NOT NULL, Day TEXT NOT NULL, Mark TEXT NOT NULL, ChangedAt TEXT, ChangedBy TEXT COLLATE NOCASE,
        PRIMARY KEY (YouID, Day)))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS Attendance_day ON Attendance (Day)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS MealSettlements (
        SettleID INTEGER PRIMARY KEY AUTOINCREMENT, YouID INTEGER NOT NULL, Month TEXT NOT NULL, Days INTEGER NOT NULL,
        Amount TEXT NOT NULL, CreatedAt TEXT, CreatedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS MealSettlements_month ON MealSettlements (Month, YouID)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS MealSpending (
        SpendID INTEGER PRIMARY KEY AUTOINCREMENT, Day TEXT NOT NULL, Supplier TEXT, Amount TEXT NOT NULL,
        CreatedAt TEXT, CreatedBy TEXT COLLATE NOCASE))"),
};
QStringList version14Columns()
{
    return addColumn(feePlanRecord(), QStringLiteral("MealPrice")) +
           addColumn(feePlanRecord(), QStringLiteral("MealMinRun")) +
           addColumn(feePlanRecord(), QStringLiteral("MealSickOnly"));
}

// Version 17: each payment notice given, per bill, so that the next one
// knows it is the second or third.
const QStringList kVersion17 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS BillNotices (
        NoticeID INTEGER PRIMARY KEY AUTOINCREMENT, BillID INTEGER NOT NULL, YouID INTEGER NOT NULL,
        Round INTEGER NOT NULL, CreatedAt TEXT, CreatedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillNotices_bill ON BillNotices (BillID)"),
};

// Version 18: a receipt's transaction number (交易单号), one receipt per number.
QStringList version18Columns()
{
    return addColumn(receiptRecord(), QStringLiteral("TxnNo")) +
           QStringList{QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS DanBiao_txn ON DanBiao (TxnNo) WHERE TxnNo IS "
                                      "NOT NULL AND TxnNo <> ''")} +
           booksrules::fileReceiptRecycleAgain();
}

// Version 19: the payment platforms' statement lines as imported, for the day close's comparison.
const QStringList kVersion19 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS PlatformLines (
        LineID INTEGER PRIMARY KEY AUTOINCREMENT, Source TEXT NOT NULL, Method TEXT NOT NULL, TxnNo TEXT NOT NULL,
        PaidAt TEXT NOT NULL, Day TEXT NOT NULL, Amount TEXT NOT NULL, Counterpart TEXT, Memo TEXT, RefundOf TEXT,
        ImportedAt TEXT, ImportedBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS PlatformLines_txn ON PlatformLines (Source, TxnNo)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS PlatformLines_day ON PlatformLines (Day)"),
};

// Version 20: a child's moves between classes and out of the school: each
// promotion's rows share a batch, and keep what undoing it restores.
const QStringList kVersion20 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ClassMoves (
        MoveID INTEGER PRIMARY KEY AUTOINCREMENT, BatchID INTEGER NOT NULL, YouID INTEGER NOT NULL, Day TEXT NOT NULL,
        Kind TEXT NOT NULL, FromClass TEXT, ToClass TEXT, PrevLeaveDate TEXT, Bills TEXT, Reason TEXT, CreatedAt TEXT,
        CreatedBy TEXT COLLATE NOCASE, UndoneAt TEXT, UndoneBy TEXT COLLATE NOCASE))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS ClassMoves_child ON ClassMoves (YouID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS ClassMoves_batch ON ClassMoves (BatchID)"),
};

// and the free final year's rule on a plan.
QStringList version20Columns()
{
    return addColumn(feePlanRecord(), QStringLiteral("FreeYear"));
}

struct Step
{
    QStringList statements;
    bool optional = false; // a library without the feature skips the step
    std::function<Status(QSqlQuery&, Prompter*)> fill; // run after the statements
};
const QList<Step> kSteps = {{kVersion1, false, {}}, {kVersion2, true, {}},           {kVersion3, false, {}},
                            {kVersion4, false, {}}, {kVersion5, true, fillSearchIndex}, {kVersion6, false, {}},
                            {kVersion7, false, {}},
                            {kVersion8, false, addingColumns(version8Columns)},
                            {kVersion9, false, addingColumns(version9Columns)},
                            {kVersion10, false, {}},
                            {kVersion11, false, {}},
                            {{}, false, addingColumns(version12Columns)},
                            {kVersion13, false, addingColumns(version13Columns)},
                            {kVersion14, false, addingColumns(version14Columns)},
                            // Version 15: the books' rules as triggers (see BooksRules.h).
                            {booksrules::fileStep(), false, {}},
                            // Version 16: initials for every character of a name.
                            {{}, false, [](QSqlQuery& query, Prompter*) { return recomputeInitials(query); }},
                            {kVersion17, false, {}},
                            {{}, false, addingColumns(version18Columns)},
                            {kVersion19, false, {}},
                            {kVersion20, false, addingColumns(version20Columns)}};

// The initials the level-1 table alone gives a name, as stored before.
QString levelOneInitials(const QString& name)
{
    const QString trimmed = trimBlanks(name);
    QString initials;
    for (const std::int16_t code : gbkCodes(trimmed))
        if (const QString syllable = PinyinSyllable(code); !syllable.isEmpty())
            initials += syllable.front();
    return initials.left(kStoredInitialsWidth);
}

} // namespace

Status recomputeInitials(QSqlQuery& query)
{
    const QString children = childRecord().table;
    for (const auto& [table, key] : {std::pair(children, childRecord().key().name),
                                     std::pair(recycleTable(children), QStringLiteral("RecycleID"))}) {
        if (!query.exec(QStringLiteral("select %1, XinName, XinNamePY from %2").arg(key, table)))
            return failure(query.lastError());
        std::vector<std::pair<qint64, QString>> changed;
        while (query.next()) {
            const QString name = query.value(1).toString();
            const QString stored = query.value(2).toString();
            const QString now = storedInitials(name);
            if (now != stored && stored == levelOneInitials(name))
                changed.emplace_back(query.value(0).toLongLong(), now);
        }
        query.finish();
        for (const auto& [id, initials] : changed) {
            query.prepare(QStringLiteral("update %1 set XinNamePY=? where %2=?").arg(table, key));
            query.addBindValue(initials);
            query.addBindValue(id);
            if (!query.exec())
                return failure(query.lastError());
        }
    }
    return Status::success();
}

Status upgrade(const QSqlDatabase& db, Prompter* prompter)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failure(query.lastError());
    int version = query.value(0).toInt();
    query.finish();
    while (version < kCurrentVersion) {
        QSqlDatabase conn = db;
        if (!conn.transaction())
            return failure(conn.lastError());
        const Step& step = kSteps[version];
        bool skipped = false;
        for (const QString& statement : step.statements) {
            if (!query.exec(statement)) {
                if (step.optional && query.lastError().text().contains(QStringLiteral("no such module"))) {
                    conn.rollback();
                    conn.transaction();
                    skipped = true;
                    break;
                }
                const Status result = failure(query.lastError());
                conn.rollback();
                return result;
            }
        }
        if (!skipped && step.fill) {
            if (const Status filled = step.fill(query, prompter); !filled) {
                conn.rollback();
                return filled;
            }
        }
        ++version;
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) || !conn.commit()) {
            const Status result = failure(query.lastError().isValid() ? query.lastError() : conn.lastError());
            conn.rollback();
            return result;
        }
    }
    return Status::success();
}

const QStringList& recordColumns(const QString& table)
{
    static const QStringList receipts = receiptRecord().names();
    static const QStringList children = childRecord().names();
    static const QStringList none;
    return table == receiptRecord().table ? receipts : table == childRecord().table ? children : none;
}

QStringList addColumn(const RecordShape& record, const QString& column)
{
    const ColumnShape* shape = record.column(column);
    Q_ASSERT(shape);
    const QString type = shape->kind == ColumnKind::Key    ? QStringLiteral("INTEGER")
                         : shape->kind == ColumnKind::Flag ? QStringLiteral("INTEGER NOT NULL DEFAULT 0")
                         : shape->has(Exact)               ? QStringLiteral("TEXT")
                                                           : QStringLiteral("TEXT COLLATE NOCASE");
    QStringList statements;
    for (const QString& table : record.tables())
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, shape->sql(), type);
    return statements;
}

bool hasTable(const QSqlDatabase& db, const QString& name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select 1 from sqlite_master where name=?"));
    query.addBindValue(name);
    return query.exec() && query.next();
}

} // namespace shouju::schema
