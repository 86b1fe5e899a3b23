#pragma once

#include "common/Money.h"
#include "common/Result.h"
#include "data/ActivityLog.h"
#include "reports/SearchExport.h"
#include "reports/TablePages.h"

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

// One number of a book in the 核销 report.
struct BookReportLine
{
    QString book; // "00001–00050"
    QString number;
    QString state; // 有效, 作废, 已删除, 恢复时撤销, 未使用
    QString date;
    QString name;
    QString total;
    QString note; // the void's reason, the reversal's link
};

struct BookReport
{
    QString schoolName;
    QString range; // the books or the number range reported
    std::optional<QDate> from, to;
    std::vector<BookReportLine> lines;
    // Per state, in the order above: numbers and the totals of the receipts still on record.
    std::vector<std::pair<QString, qint64>> counts;
    std::vector<std::pair<QString, Money>> totals;
};

// The 核销 report: every number of one range ("00001-00050"), or of every
// registered book when range is empty. With a period, only the numbers first
// saved in it (unused numbers have no date and are then left out).
Status buildBookReport(const QString& databasePath, const QString& settingsPath, const QString& range,
                       std::optional<QDate> from, std::optional<QDate> to, BookReport* report);
// As A4 pages (print or PDF) and as a workbook (a sheet of numbers, one of counts).
PrintedTable bookReportDocument(const BookReport& report);
Status writeBookReportWorkbook(const BookReport& report, const QString& path);

} // namespace shouju
