#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/text/Money.h"

namespace shouju {

// A child's receipts, newest date first (newest key first on one day, those
// whose date reads as none last): those whose name is the child's name
// (compared as the register compares names, without regard to case) and whose
// student number is the child's where both have one. The sum is exact; a
// receipt whose total is no amount is listed and counted apart.
struct PaymentHistory
{
    ExportTable table; // the receipt columns of the exports
    Money sum;
    int notAmounts = 0;
    int voided = 0; // listed, counted in no sum
    QString childName;
    QString childNumber;
    QString schoolName; // 单位文字1, the first heading line of the receipts
};

Status paymentHistory(const QString& databasePath, const QString& settingsPath, qint64 childId,
                      PaymentHistory* history, QString* childName);

// The history on paper: date, number, class, the six fees under their titles,
// the total and the remark, with the sum under a rule.
PrintedTable paymentHistoryDocument(const PaymentHistory& history);

} // namespace shouju
