/*
 * Computes a day's receipt figures, records day closes in DayCloses, reopens them, and refuses
 * changes to receipts of closed days. Every path that reads closes first locks the days involved:
 * on a server, transaction-scoped advisory locks named "DayCloses <day>"; on a file, the database
 * write lock. So a close and a receipt change on the same day wait on one another. `figures` reads
 * and totals a day's receipts, lists number gaps and finds any open close. `closeDay` runs it
 * under the lock before inserting. The guard functions match receipts to open closes by day and
 * saver.
 */
#include "core/stores/DayCloses.h"

#include "core/stores/AccountStore.h"
#include "core/stores/SaveKeys.h"

#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/records/Receipt.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QSet>
#include <QVariant>

#include <algorithm>
#include <map>
#include <memory>

namespace shouju {

namespace {

// Once this many gaps are listed, the walk stops and sets gapsCut.
constexpr int kListedGaps = 50;
constexpr qint64 kLongestRange = 100000; // numbers further apart are not walked for gaps

QString isoDay(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Captureless lambdas convert to the function pointer; the receipts keep their order.
std::vector<DayReceipt> where(const std::vector<DayReceipt>& all, bool (*keep)(const DayReceipt&))
{
    std::vector<DayReceipt> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found), keep);
    return found;
}

bool allDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Numbers of one width compare as text as they do as numbers.
bool numberBefore(const QString& a, const QString& b)
{
    // A shorter number sorts first, so "99" comes before "100". Equal widths compare as text, so
    // "0099" comes before "0100". Empty numbers sort ahead of all others.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The days' locks in one statement (on a file, its write lock, which holds every day).
QString lockDays(const QSqlDatabase& db, const QStringList& days)
{
    Statement lock(db);
    // Advisory transaction locks are held until the surrounding transaction ends, so the caller's
    // transaction must still be open.
    if (dialect::isServer(db)) {
        QStringList keys;
        for (const QString& day : days)
            keys << QStringLiteral("DayCloses ") + day;
        // The keys travel as one '|'-joined string and are split on the server; count() makes each
        // lock run. An ISO day holds no '|'.
        lock.prepare(QStringLiteral("select count(pg_advisory_xact_lock(hashtextextended(d, 7368))) from "
                                    "unnest(string_to_array(?, '|')) as d"));
        lock.addBindValue(keys.join(u'|'));
    } else {
        // The update matches no row but still takes the file's write lock.
        lock.prepare(QStringLiteral("update DayCloses set Day = Day where 0"));
    }
    // On a server the lock goes with the statement after it, in one round trip.
    return lock.execLater() ? QString() : lock.lastError().text();
}

// Column indexes follow kCloseColumns, so the two must change together.
ClosedDay closedFrom(const Statement& query)
{
    ClosedDay closed;
    closed.id = query.value(0).toLongLong();
    closed.day = query.value(1).toString();
    closed.cashier = query.value(2).toString();
    closed.receipts = query.value(3).toLongLong();
    closed.total = query.value(4).toString();
    closed.cashTotal = query.value(5).toString();
    closed.methodTotals = query.value(6).toString();
    closed.cashCounted = query.value(7).toString();
    closed.difference = query.value(8).toString();
    closed.closedBy = query.value(9).toString();
    closed.closedAt = query.value(10).toString();
    return closed;
}

const QString kCloseColumns = QStringLiteral("CloseID, Day, Cashier, Receipts, Total, CashTotal, MethodTotals, "
                                             "CashCounted, Difference, ClosedBy, ClosedAt");

// The open closes of a day that a close for this cashier would overlap
// (everyone's overlaps all), sent ahead: read when the answer is called for.
std::function<std::optional<ClosedDay>(QString*)> openCloseLater(const QSqlDatabase& db, const QString& day,
                                                                 const QString& cashier, bool anyCashier)
{
    // Shared so the statement outlives this call and stays with the returned function.
    auto query = std::make_shared<Statement>(db);
    query->prepare(QStringLiteral("select %1 from DayCloses where Day=? and ReopenedAt is null%2 order by CloseID")
                       .arg(kCloseColumns, anyCashier ? QString() : QStringLiteral(" and (Cashier='' or Cashier=?)")));
    query->addBindValue(day);
    if (!anyCashier)
        query->addBindValue(cashier);
    query->execAhead();
    // Only the first open close by CloseID is returned. Nothing with no error set means none is
    // open.
    return [query](QString* error) -> std::optional<ClosedDay> {
        if (query->next())
            return closedFrom(*query);
        if (query->lastError().isValid())
            *error = query->lastError().text();
        return std::nullopt;
    };
}

std::optional<ClosedDay> openClose(const QSqlDatabase& db, const QString& day, const QString& cashier,
                                   bool anyCashier, QString* error)
{
    return openCloseLater(db, day, cashier, anyCashier)(error);
}

// The numbers between the first and the last that no receipt in force holds
// and no other till took: never issued, or deleted since.
void findGaps(const QSqlDatabase& db, DayFigures& f, QString* error)
{
    // Receipts without a number play no part in the range.
    QStringList numbers;
    for (const DayReceipt& r : f.receipts)
        if (!r.number.isEmpty())
            numbers << r.number;
    if (numbers.isEmpty())
        return;
    std::sort(numbers.begin(), numbers.end(), numberBefore);
    f.firstNumber = numbers.front();
    f.lastNumber = numbers.back();
    // First and last are still reported, but gaps are only walked for all-digit numbers of one
    // width.
    if (!std::all_of(numbers.begin(), numbers.end(), allDigits) || f.firstNumber.size() != f.lastNumber.size())
        return;
    const qint64 first = f.firstNumber.toLongLong();
    const qint64 last = f.lastNumber.toLongLong();
    // For example, 1 to 200000 is too wide a range, so no gaps are listed.
    if (last - first > kLongestRange)
        return;
    // A number counts as taken when a receipt of the day holds it, or when ReceiptNumbers lists it
    // as 有效 or 作废. Any other state leaves it a gap.
    QSet<QString> taken(numbers.begin(), numbers.end());
    Statement query(db);
    query.prepare(QStringLiteral("select DanHao, State from ReceiptNumbers where DanHao>=? and DanHao<=?"));
    query.addBindValue(f.firstNumber);
    query.addBindValue(f.lastNumber);
    if (!query.exec()) {
        *error = query.lastError().text();
        return;
    }
    while (query.next()) {
        const QString state = query.value(1).toString();
        if (state == QStringLiteral("有效") || state == QStringLiteral("作废"))
            taken.insert(query.value(0).toString());
    }
    const int width = int(f.firstNumber.size());
    // Only the numbers strictly between first and last are tried, zero-padded to the first one's
    // width. With 0001, 0002 and 0005, the walk tries 0002 to 0004; 0002 is taken, so 0003 and
    // 0004 become gaps unless ReceiptNumbers holds them.
    for (qint64 n = first + 1; n < last; ++n) {
        const QString number = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        if (taken.contains(number))
            continue;
        if (f.gaps.size() == kListedGaps) {
            f.gapsCut = true;
            break;
        }
        f.gaps << number;
    }
}

// Each method, zero sums included, appears as "method amount", joined by a full-width semicolon,
// in the order of f.methods.
QString methodTotalsText(const DayFigures& f)
{
    QStringList parts;
    for (const auto& [method, sum] : f.methods)
        parts << method + u' ' + sum.toFixedText();
    return parts.join(QStringLiteral("；"));
}

} // namespace

// Every voided receipt, whatever else it is.
std::vector<DayReceipt> DayFigures::voids() const
{
    return where(receipts, [](const DayReceipt& r) { return r.voided; });
}

// Only reversals still in force.
std::vector<DayReceipt> DayFigures::reversals() const
{
    return where(receipts, [](const DayReceipt& r) { return r.reversal && !r.voided; });
}

// Receipts whose total could not be read as money, voided ones left out.
std::vector<DayReceipt> DayFigures::unreadable() const
{
    return where(receipts, [](const DayReceipt& r) { return !r.amountRead && !r.voided; });
}

namespace dayclose {

// An empty cashier means a close covering everyone.
QString cashierText(const QString& cashier)
{
    return cashier.isEmpty() ? QStringLiteral("全部") : cashier;
}

// The difference is counted minus expected. For example, 19.50 gives 长款 19.50, and -3.00 gives 短款
// 3.00.
QString differenceText(Money difference)
{
    if (difference.fen() > 0)
        return QStringLiteral("长款 ") + difference.toFixedText();
    if (difference.fen() < 0)
        return QStringLiteral("短款 ") + Money::fromFen(-difference.fen()).toFixedText();
    return QStringLiteral("无差额");
}

Status figures(const QSqlDatabase& db, QDate day, const QString& cashier, const QStringList& methods,
               DayFigures* out)
{
    DayFigures& f = *out;
    // The output is reset first, so a failure leaves only the day and cashier set.
    f = DayFigures{};
    f.day = day;
    f.cashier = cashier;
    if (!day.isValid())
        return Status::failure(ErrInvalidArgument, QStringLiteral("日期不对"));
    const QString iso = isoDay(day);
    // Dates written as the program writes them are picked by the database; any other way of writing one is read here.
    Statement query(db);
    // Dates that start with an ISO day must match the day's ten characters. Other rows pass
    // through and are parsed below. The exists-clause marks a receipt as reversed when a
    // not-voided reversal of it still exists in DanBiao.
    query.prepare(QStringLiteral("select r.DanBiaoID, r.DanHao, r.XinName, r.PayMethod, r.SavedBy, r.zongE, r.DanDate, "
                                 "s.VoidedAt, s.VoidReason, s.ReversalOf, exists (select 1 from ReceiptState x join DanBiao y on "
                                 "y.DanBiaoID = x.DanBiaoID where x.ReversalOf = r.DanBiaoID and x.VoidedAt is null) "
                                 ", r.TxnNo from DanBiao r left join ReceiptState s on "
                                 "s.DanBiaoID = r.DanBiaoID where r.DanBiaoID>0 and not (%1 and substr(r.DanDate, 1, 10)"
                                 "<>?)%2")
                      .arg(dialect::startsWithIsoDay(db, QStringLiteral("r.DanDate")),
                           cashier.isEmpty() ? QString() : QStringLiteral(" and r.SavedBy=?")));
    query.addBindValue(iso);
    if (!cashier.isEmpty())
        query.addBindValue(cashier);
    if (!query.exec())
        return Status::failure(ErrDatabase, query.lastError().text());
    while (query.next()) {
        const std::optional<QDate> dated = parseDayText(query.value(6).toString());
        if (!dated) {
            // Rows whose date cannot be parsed at all are only counted; they belong to no day.
            ++f.undatedElsewhere;
            continue;
        }
        if (*dated != day)
            continue;
        DayReceipt r;
        r.id = query.value(0).toLongLong();
        r.number = trimBlanks(query.value(1).toString());
        r.name = trimBlanks(query.value(2).toString());
        r.method = trimBlanks(query.value(3).toString());
        if (r.method.isEmpty())
            r.method = kNoPayMethod;
        r.savedBy = query.value(4).toString();
        const QString total = trimBlanks(query.value(5).toString());
        // An empty total reads as zero and counts as read. Text that is not money leaves
        // amountRead false with a zero total.
        const auto amount = total.isEmpty() ? std::optional(Money{}) : Money::fromDecimalText(total);
        r.amountRead = amount.has_value();
        r.total = amount.value_or(Money{});
        r.voided = !query.value(7).toString().isEmpty();
        r.voidReason = query.value(8).toString();
        r.reversal = query.value(9).toLongLong() != 0;
        // A reversal is a receipt with a nonzero ReversalOf.
        r.reversed = query.value(10).toBool();
        r.txnNo = trimBlanks(query.value(11).toString());
        f.receipts.push_back(r);
    }
    if (query.lastError().isValid())
        return Status::failure(ErrDatabase, query.lastError().text());
    query.finish();
    // Receipts sort by number, and by id among equal numbers, so the order is stable.
    std::sort(f.receipts.begin(), f.receipts.end(), [](const DayReceipt& a, const DayReceipt& b) {
        return numberBefore(a.number, b.number) || (a.number == b.number && a.id < b.id);
    });

    // The configured methods come first, in their given order, each starting at zero.
    for (const QString& method : methods)
        f.methods.emplace_back(method, Money{});
    // A method not yet listed is added. It goes at the end when it is kNoPayMethod itself, and
    // otherwise just before that entry. When kNoPayMethod is absent, find_if returns end(), so it
    // also goes at the end. With [现金, 微信, 未记录], a receipt paid by 支付宝 lands before 未记录.
    const auto sumOf = [&f](const QString& method) -> Money& {
        auto it = std::find_if(f.methods.begin(), f.methods.end(), [&](const auto& m) { return m.first == method; });
        if (it == f.methods.end()) {
            // 未记录 stays last whatever comes after it.
            const auto unrecorded = std::find_if(f.methods.begin(), f.methods.end(),
                                                 [](const auto& m) { return m.first == kNoPayMethod; });
            it = f.methods.insert(method == kNoPayMethod ? f.methods.end() : unrecorded, {method, Money{}});
        }
        return it->second;
    };
    for (const DayReceipt& r : f.receipts) {
        // Voided and unreadable receipts count in no total.
        if (r.voided || !r.amountRead)
            continue;
        ++f.inForce;
        sumOf(r.method) += r.total;
        f.total += r.total;
        if (r.method == setting::kCash)
            f.cash += r.total;
    }
    QString error;
    findGaps(db, f, &error);
    // The close lookup runs only when the gap query succeeded. An all-cashier figure sees any open
    // close of the day; a named cashier sees their own close or an all-cashier one.
    if (error.isEmpty())
        f.closed = openClose(db, iso, cashier, cashier.isEmpty(), &error);
    return error.isEmpty() ? Status::success() : Status::failure(ErrDatabase, error);
}

// Savers and closing cashiers both count. Names are trimmed and deduplicated case-insensitively,
// and the first spelling met in the sorted result is kept.
std::optional<QStringList> cashiers(const QSqlDatabase& db, QString* error)
{
    Statement query(db);
    if (!query.exec(QStringLiteral("select distinct SavedBy from DanBiao where coalesce(SavedBy, '')<>'' union select "
                                   "distinct Cashier from DayCloses where Cashier<>'' order by 1"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QStringList names;
    while (query.next())
        if (const QString name = trimBlanks(query.value(0).toString());
            !names.contains(name, Qt::CaseInsensitive))
            names << name;
    return names;
}

std::optional<ClosedDay> closedFor(const QSqlDatabase& db, const QString& typedDate, const QString& savedBy,
                                   QString* error)
{
    // An unreadable date gives nothing and sets no error, so it reads as not closed.
    const std::optional<QDate> day = parseDayText(typedDate);
    if (!day)
        return std::nullopt;
    return openClose(db, isoDay(*day), trimBlanks(savedBy), false, error);
}

// The day's lock is sent now and the close read is sent ahead. The returned function gives the
// answer, or the lock's error.
std::function<std::optional<ClosedDay>(QString*)> lockedCloseFor(const QSqlDatabase& db, const QString& typedDate,
                                                                 const QString& savedBy)
{
    const std::optional<QDate> day = parseDayText(typedDate);
    // With no readable date there is nothing to lock or read.
    if (!day)
        return [](QString*) -> std::optional<ClosedDay> { return std::nullopt; };
    if (const QString locked = lockDay(db, isoDay(*day)); !locked.isEmpty())
        return [locked](QString* error) -> std::optional<ClosedDay> {
            *error = locked;
            return std::nullopt;
        };
    return openCloseLater(db, isoDay(*day), trimBlanks(savedBy), false);
}

QString lockDay(const QSqlDatabase& db, const QString& day)
{
    return lockDays(db, {day});
}

// Names the close, its cashier, time and closer; an empty closer shows as 未登录.
QString refusal(const ClosedDay& closed)
{
    return QStringLiteral("%1（%2）已于 %3 由 %4 日结，这一天的收据不能再修改、删除或作废；更正请开红冲收据或新收据。")
        .arg(closed.day, cashierText(closed.cashier), closed.closedAt, closed.closedBy.isEmpty()
                                                                             ? QStringLiteral("（未登录）")
                                                                             : closed.closedBy);
}

namespace {

QString stillOpen(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                  const std::vector<qint64>& keys);

} // namespace

QString receiptsStillOpen(const QSqlDatabase& db, const std::vector<qint64>& keys)
{
    return stillOpen(db, receiptRecord().table, receiptRecord().key().name, keys);
}

namespace {

// At most this many keys are bound in one statement.
constexpr std::size_t kKeysPerStatement = 500;

using DayAndSaver = std::map<std::pair<QString, QString>, QString>; // day and saver → a number to name it by

// Receipts with unreadable dates are dropped. For repeated day-and-saver pairs, the first
// receipt's number is kept.
DayAndSaver daysOf(const std::vector<DatedReceipt>& receipts)
{
    DayAndSaver pairs;
    for (const DatedReceipt& r : receipts)
        if (const auto day = parseDayText(r.date))
            pairs.emplace(std::pair(isoDay(*day), trimBlanks(r.savedBy)), trimBlanks(r.number));
    return pairs;
}

// The first receipt under one of the open closes, and why it may not change.
QString underClose(const DayAndSaver& pairs, const ClosedDay& closed)
{
    // A close with an empty cashier covers every saver of its day; otherwise savers match
    // case-insensitively. Map order decides which receipt is named.
    for (const auto& [pair, number] : pairs)
        if (pair.first == closed.day &&
            (closed.cashier.isEmpty() || closed.cashier.compare(pair.second, Qt::CaseInsensitive) == 0))
            return QStringLiteral("收据 %1：").arg(number) + refusal(closed);
    return {};
}

QString stillOpen(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                  const std::vector<qint64>& keys)
{
    // The locks are requested before the receipts are read, so the dates judged cannot change
    // under a concurrent save or close.
    const ReceiptsJudge judge = lockReceiptsDays(db, table, keyColumn, keys);
    std::vector<DatedReceipt> receipts;
    Statement query(db);
    for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, keys.size() - start);
        query.prepare(QStringLiteral("select DanHao, DanDate, SavedBy from %1 where %2 in (%3)")
                          .arg(table, keyColumn, QStringLiteral("?,").repeated(int(count)).chopped(1)));
        for (std::size_t i = 0; i < count; ++i)
            query.addBindValue(keys[start + i]);
        if (!query.exec())
            return query.lastError().text();
        while (query.next())
            receipts.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    }
    // The judge matches these rows against the open closes read under the locks.
    return judge(receipts);
}

} // namespace

ReceiptsJudge lockReceiptsDays(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                               const std::vector<qint64>& keys)
{
    // On a file, or with no keys, everything waits for the judge: it locks the receipts' days and
    // reads closes when called.
    if (!dialect::isServer(db) || keys.empty())
        return [db](const std::vector<DatedReceipt>& receipts) { return datedReceiptsStillOpen(db, receipts); };
    // The server reads the dates as the program does (shouju_day), so the
    // locks are those a save or a close of the same day takes.
    std::vector<std::shared_ptr<Statement>> closes;
    QString failed;
    // Each batch of keys gets its own lock statement and its own read of open closes.
    for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, keys.size() - start);
        const QString rowsDays = QStringLiteral("select distinct shouju_day(DanDate) as d from %1 where %2 in (%3)")
                                     .arg(table, keyColumn, keyList({keys.begin() + std::ptrdiff_t(start),
                                                                     keys.begin() + std::ptrdiff_t(start + count)}));
        Statement lock(db);
        // Days are locked in ascending order, as datedReceiptsStillOpen also takes them from a
        // sorted map. This consistent order keeps two sessions from waiting on each other
        // crosswise.
        lock.prepare(QStringLiteral("select count(pg_advisory_xact_lock(hashtextextended('DayCloses ' || d, 7368))) "
                                    "from (%1 order by d) days where d is not null")
                         .arg(rowsDays));
        // Only the first lock error is kept, and the judge returns it before anything else.
        if (!lock.execLater() && failed.isEmpty())
            failed = lock.lastError().text();
        auto read = std::make_shared<Statement>(db);
        read->prepare(QStringLiteral("select %1 from DayCloses where ReopenedAt is null and Day in (%2) order by CloseID")
                          .arg(kCloseColumns, rowsDays));
        read->execAhead();
        closes.push_back(std::move(read));
    }
    // Each batch's reads are drained in turn. The first receipt under an open close, or the first
    // read error, ends the check.
    return [closes, failed](const std::vector<DatedReceipt>& receipts) -> QString {
        if (!failed.isEmpty())
            return failed;
        const DayAndSaver pairs = daysOf(receipts);
        for (const auto& read : closes) {
            while (read->next())
                if (const QString refused = underClose(pairs, closedFrom(*read)); !refused.isEmpty())
                    return refused;
            if (read->lastError().isValid())
                return read->lastError().text();
        }
        return QString();
    };
}

QString datedReceiptsStillOpen(const QSqlDatabase& db, const std::vector<DatedReceipt>& receipts)
{
    const DayAndSaver pairs = daysOf(receipts);
    Statement query(db);
    QStringList days;
    // Days come sorted from the map, so equal days are adjacent and comparing with the last one
    // drops repeats.
    for (const auto& entry : pairs)
        if (days.isEmpty() || days.back() != entry.first.first)
            days << entry.first.first;
    // No readable dates means nothing to guard, and no lock is taken.
    if (days.isEmpty())
        return {};
    // Locks come before the read, so a close of one of these days cannot slip in between.
    if (const QString locked = lockDays(db, days); !locked.isEmpty())
        return locked;
    query.prepare(QStringLiteral("select %1 from DayCloses where ReopenedAt is null and Day in (%2) order by CloseID")
                      .arg(kCloseColumns, QStringLiteral("?,").repeated(int(days.size())).chopped(1)));
    for (const QString& day : std::as_const(days))
        query.addBindValue(day);
    if (!query.exec())
        return query.lastError().text();
    while (query.next())
        if (const QString refused = underClose(pairs, closedFrom(query)); !refused.isEmpty())
            return refused;
    return query.lastError().isValid() ? query.lastError().text() : QString();
}

Status closeDay(const QSqlDatabase& db, QDate day, const QString& cashier, const QStringList& methods,
                Money cashCounted, const ActivityStamp& stamp, DayFigures* closedFigures, const QString& saveKey)
{
    const QString closeKind = QStringLiteral("日结");
    if (!day.isValid())
        return Status::failure(ErrInvalidArgument, QStringLiteral("日期不对"));
    const QString iso = isoDay(day);
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    // Locking before figures keeps the totals from changing until this close commits.
    if (const QString locked = lockDay(db, iso); !locked.isEmpty())
        return Status::failure(ErrDatabase, locked);
    DayFigures f;
    if (const Status read = figures(db, day, cashier, methods, &f); !read)
        return read;
    if (f.closed) {
        // A retry after a close whose answer was lost: the close found is this one's.
        QString error;
        // A matching save key means an earlier attempt already made this close, so success is
        // returned. closedFigures is not filled in that case.
        if (!saveKey.isEmpty() && savekeys::savedRow(db, saveKey, closeKind, &error) == f.closed->id)
            return Status::success();
        return Status::failure(ErrInvalidArgument, QStringLiteral("%1（%2）已于 %3 由 %4 结账。")
                                                       .arg(iso, cashierText(f.closed->cashier), f.closed->closedAt,
                                                            f.closed->closedBy));
    }
    // For example, 1000.00 counted against 980.50 of cash receipts gives 19.50.
    const Money difference = cashCounted - f.cash;
    Statement query(db);
    query.prepare(QStringLiteral("insert into DayCloses (Day, Cashier, Receipts, Total, CashTotal, MethodTotals, "
                                 "CashCounted, Difference, ClosedBy, ClosedAt) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                 "returning CloseID"));
    for (const QVariant& v : QVariantList{iso, cashier, f.inForce, f.total.toFixedText(), f.cash.toFixedText(),
                                          methodTotalsText(f), cashCounted.toFixedText(), difference.toFixedText(),
                                          stamp.user, stamp.when})
        query.addBindValue(v);
    if (!query.exec() || !query.next())
        return Status::failure(ErrDatabase, query.lastError().text());
    const qint64 closeId = query.value(0).toLongLong();
    query.finish();
    // The key is recorded in the same transaction, so a retry can recognise a close that
    // committed.
    if (!saveKey.isEmpty())
        if (const QString keyed = savekeys::record(db, saveKey, closeKind, closeId); !keyed.isEmpty())
            return Status::failure(ErrDatabase, keyed);
    QString error;
    const QString summary = QStringLiteral("日期 %1，收费员 %2，%3 张，合计 %4（%5）；现金应有 %6，实点 %7，%8")
                                .arg(iso, cashierText(cashier))
                                .arg(f.inForce)
                                .arg(f.total.toFixedText(), methodTotalsText(f), f.cash.toFixedText(),
                                     cashCounted.toFixedText(), differenceText(difference));
    if (!appendActivity(db, stamp, {QStringLiteral("日结"), 0, summary}, &error))
        return Status::failure(ErrDatabase, error);
    if (!transaction.commit()) {
        const QString why = transaction.error();
        // A commit without an answer may have closed the day: asked by the key.
        if (saveKey.isEmpty())
            return Status::failure(ErrDatabase, why);
        // The lookup tells apart a close that did not happen from one whose commit went through.
        const savekeys::Lookup found = savekeys::lookup(db, saveKey, closeKind);
        // When the key cannot be read, the outcome is unknown and the message says so.
        if (!found.known)
            return Status::failure(ErrDatabase, why + QStringLiteral("（还不能确定是否已日结：请稍后再看这一天）"));
        // A known key with no row means the close did not commit. A row falls through to success.
        if (!found.rowKey)
            return Status::failure(ErrDatabase, why);
    }
    // Filled only when the close stands.
    if (closedFigures)
        *closedFigures = f;
    return Status::success();
}

Status reopenDay(const QSqlDatabase& db, qint64 closeId, const QString& reason, const ActivityStamp& stamp,
                 const AccountProof& proof)
{
    // NUL characters are removed and blanks trimmed, so a reason of only blanks is refused.
    const QString why = trimBlanks(withoutNul(reason));
    if (why.isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("请写明撤销日结的原因。"));
    // On a server, the database function checks the administrator's proof and makes the change.
    // The stamp goes unused on this path.
    if (dialect::isServer(db)) {
        if (proof.empty())
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("在服务器上，撤销日结要由登录的管理员来做：请先启用登录验证，并以管理员身份登录。"));
        Statement query(db);
        query.prepare(QStringLiteral("select shouju_reopen_day(?, ?, ?)"));
        bindAccountProof(query, proof);
        query.addBindValue(closeId);
        query.addBindValue(why);
        if (!query.exec() || !query.next())
            return Status::failure(ErrDatabase, query.lastError().text());
        const QString said = query.value(0).toString();
        // The function answers notfound or ok; any other answer means the proof was not accepted.
        if (said == QStringLiteral("notfound"))
            return Status::failure(ErrNotFound, QStringLiteral("这一天没有结账，或已撤销。"));
        if (said != QStringLiteral("ok"))
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("服务器没有确认管理员身份（密码已改或用户已停用？请重新登录）。"));
        return Status::success();
    }
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    Statement query(db);
    // Only a close not yet reopened matches, so reopening twice reports not found.
    query.prepare(QStringLiteral("update DayCloses set ReopenedAt=?, ReopenedBy=?, ReopenReason=? where CloseID=? and "
                                 "ReopenedAt is null returning Day, Cashier"));
    query.addBindValue(stamp.when);
    query.addBindValue(stamp.user);
    query.addBindValue(why);
    query.addBindValue(closeId);
    if (!query.exec())
        return Status::failure(ErrDatabase, query.lastError().text());
    if (!query.next())
        return Status::failure(ErrNotFound, QStringLiteral("这一天没有结账，或已撤销。"));
    const QString summary =
        QStringLiteral("日期 %1，收费员 %2；原因：%3").arg(query.value(0).toString(), cashierText(query.value(1).toString()), why);
    query.finish();
    QString error;
    if (!appendActivity(db, stamp, {QStringLiteral("撤销日结"), 0, summary}, &error))
        return Status::failure(ErrDatabase, error);
    // The reopen and its log entry are committed together.
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

} // namespace dayclose

} // namespace shouju
