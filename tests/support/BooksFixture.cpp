/*
 * Builds a small receipt database for tests and renders it back as text. write() adds a number
 * book, saves five receipts, voids one and prints another twice, reconciles the first book, closes
 * the first day and keeps the ids it needs. read() reopens the file, lists per-day figures,
 * selected table rows and a book report as newline-joined text. tamperings() turns those ids into
 * SQL statements that each alter one table the fixture filled.
 */
#include "support/BooksFixture.h"

#include "core/data/Database.h"
#include "core/reports/BookReport.h"
#include "core/stores/DayCloses.h"
#include "core/stores/ReceiptBooks.h"
#include "core/stores/ReceiptStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace shouju::test {

namespace {

// Four of the five receipts are dated on this day, which is the one write() closes; the last
// receipt's day stays open.
const QDate kClosed(2026, 3, 5);
const QDate kOpen(2026, 3, 6);

} // namespace

// Returns an empty string on success, or the message of the first step that failed, which stops
// the rest of the setup.
QString BooksFixture::write(const QSqlDatabase& db)
{
    // One stamp is shared by every write, so each recorded activity carries the same time and
    // user.
    const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("clerk")};
    if (const Status added = ReceiptBooks(db).add(QStringLiteral("00001"), QStringLiteral("00004"),
                                                  QStringLiteral("clerk"), QStringLiteral("2026-03-01"), stamp);
        !added)
        return added.message;
    ReceiptStore store(db);
    std::vector<qint64> keys;
    const QStringList names = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                               QStringLiteral("赵六"), QStringLiteral("孙七")};
    // Receipt i is saved with fee and total (i + 1) * 100, so the five hold 100, 200, 300, 400 and
    // 500.
    for (int i = 0; i < names.size(); ++i) {
        ReceiptRecord r;
        r.DanHao = store.NextDanHao();
        r.DanDate = (i < 4 ? kClosed : kOpen).toString(Qt::ISODate);
        r.XinName = names[i];
        r.fei[0] = r.zongE = QString::number((i + 1) * 100);
        // A first argument of 0 is passed for every receipt, and the id from each successful save
        // is kept in order.
        const SaveOutcome saved = store.writeReceipt(0, r, &stamp);
        if (saved.kind != SaveOutcome::Saved)
            return saved.message;
        keys.push_back(saved.id);
    }
    // Index 0 becomes the printed receipt, index 1 the voided one, and index 4, the only receipt
    // on the open day, the open one.
    printed = keys[0];
    voided = keys[1];
    open = keys[4];
    if (const Status v = store.voidReceipts({voided}, QStringLiteral("写错了"), stamp); !v)
        return v.message;
    // The same id is listed twice, so this one receipt gets two print records.
    if (const Status p = store.recordPrints({printed, printed}, stamp, true); !p)
        return p.message;
    ActionErrors errors;
    const auto books = ReceiptBooks(db).read(errors);
    // A book list that cannot be read or is empty both give the same message.
    if (!books || books->empty())
        return QStringLiteral("no book");
    // Only the first book returned is reconciled.
    if (const Status r = ReceiptBooks(db).reconcile(books->front().id, stamp); !r)
        return r.message;
    DayFigures closed;
    // The amount is given in fen, so 90000 is passed for 900.00.
    if (const Status c = dayclose::closeDay(db, kClosed, QStringLiteral(""), {}, Money::fromFen(90000), stamp, &closed); !c)
        return c.message;
    DayFigures read;
    // Reading the figures back confirms the close was stored; its id, not the one from closeDay's
    // own output, becomes closeId.
    if (const Status f = dayclose::figures(db, kClosed, QString(), {}, &read); !f || !read.closed)
        return QStringLiteral("the close is not read back");
    closeId = read.closed->id;
    return {};
}

// Returns the rendered text, or the first error hit while opening, querying or building the
// report.
QString BooksFixture::read(const QString& location)
{
    QStringList text;
    {
        // The inner braces end this object's lifetime before buildBookReport is given the same
        // location.
        Database db(location);
        if (!db.open(nullptr))
            return db.openFailure().description;
        // Each day prints 0 and an empty time when it has no close.
        for (const QDate day : {kClosed, kOpen}) {
            DayFigures f;
            if (const Status s = dayclose::figures(db.connection(), day, QString(), {}, &f); !s)
                return s.message;
            text << QStringLiteral("%1: %2 receipts, %3, closed %4 at %5, voids %6")
                        .arg(day.toString(Qt::ISODate))
                        .arg(f.inForce)
                        .arg(f.total.toFixedText())
                        .arg(f.closed ? f.closed->id : 0)
                        .arg(f.closed ? f.closed->closedAt : QString())
                        .arg(f.voids().size());
        }
        QSqlQuery query(db.connection());
        // Every row is printed as its columns joined by '|'; the coalesce calls print nulls as ''
        // or 0 rather than leaving them to the driver.
        for (const char* sql : {"select DanHao, State from ReceiptNumbers order by DanHao",
                                "select DanBiaoID, coalesce(VoidedAt, ''), coalesce(ReversalOf, 0), PrintCount, "
                                "coalesce(LastPrintedAt, '') from ReceiptState order by DanBiaoID",
                                "select BookID, FirstNumber, LastNumber, coalesce(ReconciledAt, '') from "
                                "ReceiptBooks order by BookID",
                                "select count(*) from ActivityLog"}) {
            if (!query.exec(QString::fromLatin1(sql)))
                return query.lastError().text();
            while (query.next()) {
                QStringList row;
                for (int c = 0; c < query.record().count(); ++c)
                    row << query.value(c).toString();
                text << row.join(u'|');
            }
        }
        // Also records the number the store would hand out next after the fixture's writes.
        text << QStringLiteral("next ") + ReceiptStore(db.connection()).NextDanHao();
    }
    // The report is built with empty strings and no optional values for its remaining parameters.
    BookReport report;
    if (const Status built = buildBookReport(location, QString(), QString(), std::nullopt, std::nullopt, &report);
        !built)
        return built.message;
    for (const BookReportLine& line : report.lines)
        text << QStringList{line.number, line.state, line.total, line.note}.join(u'|');
    return text.join(u'\n');
}

// Needs write() to have run first, since the placeholders are filled from printed, voided and
// open.
QStringList BooksFixture::tamperings() const
{
    const QStringList statements = {
        QStringLiteral("update DanBiao set fei1 = '100', zongE = '1000' where DanBiaoID = %1"),
        QStringLiteral("update DanBiao set DanDate = '2026-03-06' where DanBiaoID = %1"),
        QStringLiteral("update DanBiao set DanDate = '2026-03-05' where DanBiaoID = %3"),
        QStringLiteral("delete from DanBiao where DanBiaoID = %1"),
        QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, zongE, SavedBy) values ('00009', "
                       "'2026-03-05', '周八', '5', 'clerk')"),
        QStringLiteral("update ReceiptState set PrintCount = 0 where DanBiaoID = %1"),
        QStringLiteral("update ReceiptState set VoidedAt = null where DanBiaoID = %2"),
        QStringLiteral("update ReceiptState set ReversalOf = %1 where DanBiaoID = %1"),
        QStringLiteral("delete from ReceiptState where DanBiaoID = %2"),
        QStringLiteral("update ReceiptBooks set ReconciledAt = null"),
        QStringLiteral("update ReceiptBooks set LastNumber = '00009'"),
        QStringLiteral("delete from ReceiptBooks"),
        QStringLiteral("delete from ReceiptNumbers where DanHao = '00003'"),
        QStringLiteral("update ReceiptNumbers set State = '有效' where DanHao = '00002'"),
        QStringLiteral("update DayCloses set Total = '1'"),
        QStringLiteral("delete from DayCloses"),
        QStringLiteral("update ActivityLog set Summary = 'x'"),
        QStringLiteral("delete from ActivityLog"),
    };
    QStringList filled;
    // Literal replace is used so a statement may hold any subset of the three placeholders, or
    // none.
    for (const QString& statement : statements)
        filled << QString(statement).replace(QStringLiteral("%1"), QString::number(printed))
                      .replace(QStringLiteral("%2"), QString::number(voided))
                      .replace(QStringLiteral("%3"), QString::number(open));
    return filled;
}

} // namespace shouju::test
