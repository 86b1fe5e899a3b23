#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/stores/BillAccounts.h"

#include <QDate>
#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// A child who still owes on the bills of the selection.
struct ArrearsLine
{
    qint64 childId = 0;
    QString className;
    QString name;
    QString number; // 学号
    QString phone;  // the guardian's, for the notices
    Fees owed{};    // the bills' amounts less their reductions
    Fees paid{};    // what receipts paid on them
    Money credit;   // what the child paid beyond its bills, in any column
    std::vector<qint64> bills; // the selection's bills that still ask something
    Fees balance() const { return owed - paid; }
    Money paidTotal() const { return sumOf(paid) + credit; }
    Money balanceTotal() const { return sumOf(owed) - paidTotal(); }
};

struct ClassArrears
{
    QString className;
    qint64 children = 0;
    Money owed;
    Money paid; // credit included
};

// 欠费名单: the children whose bills of a period (or of every period) still
// ask more than was paid on them, and who are not in credit on the whole.
struct ArrearsReport
{
    QString period;    // a period key, or empty: every period
    QString className; // a class, or empty: every class
    QStringList feeTitles;
    QList<int> columns; // the fee columns (0–5) the selection's bills use
    std::vector<ArrearsLine> lines; // by the pinyin of the class, then of the name
    std::vector<ClassArrears> classes;
    bool anyCredit = false;
    Money owed;
    Money paid;
};

std::optional<ArrearsReport> arrearsReport(const QSqlDatabase& db, const QString& period, const QString& className,
                                           const QStringList& feeTitles, QString* error);
ExportTable arrearsTable(const ArrearsReport& report);
ExportTable arrearsClassTable(const ArrearsReport& report);
PrintedTable arrearsDocument(const ArrearsReport& report, const QString& schoolName);
Status writeArrearsWorkbook(const ArrearsReport& report, const QString& path);

// One line of a child's 对账单.
struct StatementLine
{
    QDate day;
    QString what;
    Money owed;    // a bill
    Money reduced; // a reduction line
    Money paid;    // a receipt
    Money balance; // after this line: above zero owed, below zero credit
};

struct ChildStatement
{
    qint64 childId = 0;
    QString name;
    QString className;
    QString number;
    QDate from;
    QDate to;
    Money opening; // before from
    std::vector<StatementLine> lines;
    Money closing;
};

// The children of the register of that name (and 学号 when given).
std::optional<std::vector<qint64>> childrenNamed(const QSqlDatabase& db, const QString& name, const QString& number,
                                                QString* error);
// Bills (on their period's first day) with their reduction lines, and what
// receipts paid for the child (on the receipt's day), from..to, after the
// balance before it.
std::optional<ChildStatement> childStatement(const QSqlDatabase& db, qint64 childId, QDate from, QDate to,
                                             QString* error);
ExportTable statementTable(const ChildStatement& statement);
PrintedTable statementDocument(const ChildStatement& statement, const QString& schoolName);
Status writeStatementWorkbook(const ChildStatement& statement, const QString& path);

} // namespace shouju
