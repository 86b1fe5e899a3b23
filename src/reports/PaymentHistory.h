#pragma once

#include "common/Money.h"
#include "common/Result.h"
#include "reports/SearchExport.h"

namespace shouju {

// A child's receipts, newest first: those whose name is the child's name
// (compared as the register compares names, without regard to case) and whose
// student number is the child's where both have one. The sum is exact; a
// receipt whose total is no amount is listed and counted apart.
struct PaymentHistory
{
    ExportTable table; // the receipt columns of the exports
    Money sum;
    int notAmounts = 0;
};

Status paymentHistory(const QString& databasePath, const QString& settingsPath, qint64 childId,
                      PaymentHistory* history, QString* childName);

} // namespace shouju
