#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/text/DateText.h"
#include "core/text/Money.h"

#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// A child's care fee waived by the free final year over a term.
struct WaivedChild
{
    QString className;
    QString name;
    QString number;   // 学号
    QString idNumber; // 身份证号码
    int months = 0;
    Money amount;
};

// 免保教费 for the subsidy claim: every child whose bills of the term carry
// the free year's lines (by class, then name), with the totals by class.
struct WaiverReport
{
    QString school;
    Term term;
    std::vector<WaivedChild> children;
    Money total() const;
};

std::optional<WaiverReport> waiverReport(const QSqlDatabase& db, const Term& term, const QString& school,
                                         QString* error);
// The lines, a 小计 after each class; the totals row is the whole term's.
ExportTable waiverTable(const WaiverReport& report);
PrintedTable waiverDocument(const WaiverReport& report);
Status writeWaiverWorkbook(const WaiverReport& report, const QString& path);

} // namespace shouju
