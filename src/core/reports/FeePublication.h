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

// One line of the fee publication: a fee item of one plan.
struct PublishedFee
{
    QString item;  // the fee column's title
    QString scope; // the class it is asked of, or the whole school
    Money standard;
    QString unit;  // 元/月, 元/学期, 元/次, 元/天
    QDate from;    // the plan's first day
    QString basis;
};

// 收费公示: what the plans of a term ask, for the notice board.
struct FeePublication
{
    QString school;
    Term term;
    std::vector<PublishedFee> fees; // by fee column, then class
    QString complaintPhone;
    QString note;
};

// The texts the publication takes from the settings' [收费公示].
struct PublicationTexts
{
    QString basis;                  // 收费依据
    std::array<QString, 6> columnBasis; // 依据1–6, each over 收费依据 for its column
    QString scope;                  // 收费范围: the plans for every class
    QString complaintPhone;         // 投诉电话
    QString note;                   // 公示说明
};
PublicationTexts publicationTexts(const QString& settingsPath);

// "2026年秋季学期（2026-09-01 至 2027-01-31）".
QString termTitle(const Term& term);

// The plans in force at the term's start and those that begin within it; a
// fee column a plan leaves at 0 is no item of it. A meal refund rule is a line
// of its own (元/天).
std::optional<FeePublication> feePublication(const QSqlDatabase& db, const Term& term, const QStringList& feeTitles,
                                             int mealColumn, const PublicationTexts& texts, const QString& school,
                                             QString* error);
ExportTable feePublicationTable(const FeePublication& publication);
PrintedTable feePublicationDocument(const FeePublication& publication);
Status writeFeePublicationWorkbook(const FeePublication& publication, const QString& path);

} // namespace shouju
