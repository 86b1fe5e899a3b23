#pragma once

#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace shouju {

// A receipt book (票据本): a range of receipt numbers of one width.
struct ReceiptBook
{
    qint64 id = 0;
    QString first;
    QString last;
    QString receivedBy;
    QString receivedAt;
    QString reconciledAt; // empty until 已核销
    QString reconciledBy;
    qint64 size = 0;
    qint64 used = 0; // numbers of its range in the register, whatever their state
    // 在用, 用完 or 已核销.
    QString state() const;
};

// The numbers of the books, as the store and the 核销 report both read them.
namespace books {
inline constexpr qint64 kMostPerBook = 10000;
inline constexpr int kMostDigits = 18; // what a 64-bit number holds whole
// The states of a book's numbers as the 核销 report lists them; every one but the last is a registered number's.
const QStringList& numberStates();
// A number of digits only (at most kMostDigits) as a value.
std::optional<qint64> valueOf(const QString& number);
QString numberText(qint64 value, int width);
// "00001–00050".
QString rangeText(const QString& first, const QString& last);
} // namespace books

// The receipt books of a store, on a connection the caller owns.
class ReceiptBooks
{
public:
    explicit ReceiptBooks(QSqlDatabase db);

    // Every book, the oldest first, its use left uncounted; nothing, with the
    // reason in errors, when they cannot be read.
    std::optional<std::vector<ReceiptBook>> read(ActionErrors& errors) const;
    // The same with each book's numbers used counted.
    std::optional<std::vector<ReceiptBook>> list(ActionErrors& errors) const;
    // Registers a book (numbers of digits only, one width, first ≤ last, at
    // most 10,000, overlapping no other book) with its log line 登记票据本.
    Status add(const QString& first, const QString& last, const QString& receivedBy, const QString& receivedAt,
               const ActivityStamp& stamp);
    // The next number to issue from the books: in the oldest book with a
    // number not yet registered, the one after its highest registered number
    // (or, at its end, its lowest unused one). Empty when no book has one.
    QString nextFree(ActionErrors& errors) const;
    // What the clerk should know of this proposal: a book used up and the next
    // one begun, or every book used up. Empty when nothing is worth saying.
    QString proposalNote(const QString& proposed, ActionErrors& errors) const;
    // Marks the book 已核销 with its log line 票据核销, once every number of its
    // range is accounted for (used, voided or deleted); refused with the unused ones named.
    Status reconcile(qint64 bookId, const ActivityStamp& stamp);

private:
    QSqlDatabase m_db;
};

} // namespace shouju
