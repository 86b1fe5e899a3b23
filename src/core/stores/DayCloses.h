#pragma once

#include "core/base/AppContext.h"
#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace shouju {

// A close of a cashier's day (日结) as recorded; an empty cashier is everyone's
// (taken with the login off).
struct ClosedDay
{
    qint64 id = 0;
    QString day; // yyyy-MM-dd
    QString cashier;
    qint64 receipts = 0;
    QString total;
    QString cashTotal;
    QString methodTotals; // "现金 120.00；微信 80.00"
    QString cashCounted;
    QString difference;
    QString closedBy;
    QString closedAt;
};

// One receipt of a day as the close lists it.
struct DayReceipt
{
    qint64 id = 0;
    QString number;
    QString name;
    QString method; // kNoPayMethod when none was recorded
    QString savedBy;
    Money total;
    bool amountRead = true; // false: its 合计 is no number (in no total)
    bool voided = false;
    QString voidReason;
    bool reversal = false;
    bool reversed = false; // a reversal in force cancels it (both count, netting to nothing)
    QString txnNo;         // 交易单号, when the payment has one
};

// What a cashier took on a day: every receipt dated that day and first saved
// by the cashier (by anyone, for everyone's close), its numbers, and the sums
// of the receipts in force by payment method. Voided receipts are in no sum;
// reversals (negative) are.
struct DayFigures
{
    QDate day;
    QString cashier; // empty: everyone
    std::vector<DayReceipt> receipts; // by number
    qint64 inForce = 0;
    QString firstNumber;
    QString lastNumber;
    QStringList gaps;     // numbers between first and last never issued, or deleted since
    bool gapsCut = false; // more gaps than listed
    std::vector<std::pair<QString, Money>> methods; // the settings' order, then others, 未记录 last
    Money total;
    Money cash;
    qint64 undatedElsewhere = 0; // receipts whose date reads as no day (in no day's close)
    std::optional<ClosedDay> closed;

    std::vector<DayReceipt> voids() const;
    std::vector<DayReceipt> reversals() const;
    std::vector<DayReceipt> unreadable() const;
};

namespace dayclose {

// The text of a close's cashier: the name, or 全部 for everyone's.
QString cashierText(const QString& cashier);
// 长款 (more cash than the receipts), 短款 (less) or 无差额.
QString differenceText(Money difference);

// The names receipts were first saved under, and days closed for, by name;
// nothing when they cannot be read (error set).
std::optional<QStringList> cashiers(const QSqlDatabase& db, QString* error);

// The figures of a day for a cashier (empty: everyone), with its open close when there is one.
// methods: the office's payment methods, in the settings' order.
Status figures(const QSqlDatabase& db, QDate day, const QString& cashier, const QStringList& methods,
               DayFigures* out);

// The open close a receipt of that typed date, first saved by savedBy, falls
// under: its cashier's or everyone's. Nothing when none, or when the date reads
// as no day; error set when the closes could not be read.
std::optional<ClosedDay> closedFor(const QSqlDatabase& db, const QString& typedDate, const QString& savedBy,
                                   QString* error);

// Inside the caller's transaction: the day's lock, and closedFor's read sent
// with the next round trip (the caller's own statements may go with it). The
// function returned reads its answer; a date that reads as no day takes no lock.
std::function<std::optional<ClosedDay>(QString* error)>
lockedCloseFor(const QSqlDatabase& db, const QString& typedDate, const QString& savedBy);

// Inside the caller's transaction: a save and a close of the same day go one
// after the other (on a file the write lock, on a server the day's lock,
// sent with the next statement).
QString lockDay(const QSqlDatabase& db, const QString& day);

// Why a receipt under a close can no longer change.
QString refusal(const ClosedDay& closed);

// Inside the caller's transaction, under the days' locks: why the receipts of
// these keys may not be changed or removed (the first under a closed day,
// named by its number), or an empty text.
QString receiptsStillOpen(const QSqlDatabase& db, const std::vector<qint64>& keys);
// The same for receipts the caller has read already: number, typed date and first saver.
struct DatedReceipt
{
    QString number;
    QString date;
    QString savedBy;
};
QString datedReceiptsStillOpen(const QSqlDatabase& db, const std::vector<DatedReceipt>& receipts);
// Inside the caller's transaction, before the caller reads the receipts of
// these keys in table (the receipts' or the recycle bin's): on a server the
// locks of their days, taken from their dates as stored, and the open closes
// of those days, sent with the caller's read in one round trip. The function
// returned says of the receipts read what datedReceiptsStillOpen says.
using ReceiptsJudge = std::function<QString(const std::vector<DatedReceipt>&)>;
ReceiptsJudge lockReceiptsDays(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                               const std::vector<qint64>& keys);

// Closes the day: figures taken under the day's lock, the close recorded with
// the cash counted and its difference, and logged, in one transaction.
// Refused when the day is closed already for that cashier (or for everyone).
// With the desk's saveKey (savekeys::make) a close whose commit got no
// answer is reported as it ended, and a retry closes nothing twice.
Status closeDay(const QSqlDatabase& db, QDate day, const QString& cashier, const QStringList& methods,
                Money cashCounted, const ActivityStamp& stamp, DayFigures* closedFigures = nullptr,
                const QString& saveKey = {});

// Opens a closed day again, with the reason, logged. The close stays on record.
// On a server only an administrator's login (proof) reopens, through the
// server's function, which stamps and logs it itself.
Status reopenDay(const QSqlDatabase& db, qint64 closeId, const QString& reason, const ActivityStamp& stamp,
                 const AccountProof& proof = {});

} // namespace dayclose

} // namespace shouju
