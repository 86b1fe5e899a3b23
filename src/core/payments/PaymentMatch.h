#pragma once

#include "core/payments/PlatformStatement.h"
#include "core/reports/SearchExport.h"
#include "core/stores/BillAccounts.h"

#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// What a statement's line is taken for, before anything is written.
enum class MatchKind {
    Receipt,  // a receipt for one child, paying what its open bills ask
    Question, // several children fit, or the amount is not what the one child owes: the clerk decides
    Refund,   // money that went back
    Imported, // its transaction number is on a receipt already (or twice in the file): never imported again
    Unknown,  // no child of the register is named
};
QString matchKindText(MatchKind kind);

struct PaymentMatch
{
    PlatformLine line;
    MatchKind kind = MatchKind::Unknown;
    qint64 childId = 0; // the child a receipt would be for (for a question, when only one fits)
    QString childName;
    QString className;
    QString number;     // 学号
    Money owed;         // what the child's open bills ask
    Fees fees{};        // what the receipt would pay per fee column: the amount over the open bills, oldest column first
    QStringList candidates; // for a question: the children that fit
    std::vector<qint64> candidateIds;
    QString receiptNumber;  // the receipt that holds the number (imported) or that the refund gives back
    QString why;            // the proposal in the clerk's words
};

// Each line of the statement matched against the register, the open bills
// and the receipts' transaction numbers. A child fits a line when its name
// (of two characters or more) or its 学号 (of three or more) appears in the
// line's words or payer; a name within a longer one that fits too gives way.
// With chosenChild every line not imported yet is taken for that child.
std::optional<std::vector<PaymentMatch>> matchPayments(const QSqlDatabase& db, const PlatformStatement& statement,
                                                       QString* error, qint64 chosenChild = 0);

// The proposals as a sheet for the clerk's review.
ExportTable paymentMatchTable(const PlatformStatement& statement, const std::vector<PaymentMatch>& matches,
                              const QStringList& feeTitles);

} // namespace shouju
