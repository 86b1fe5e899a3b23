#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/stores/ActivityLog.h"
#include "core/text/DateText.h"
#include "core/text/Money.h"

#include <QDate>
#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// A line of the meal fund's spending.
struct MealSpend
{
    qint64 id = 0;
    QDate day;
    QString supplier;
    Money amount;
};

// 伙食费公示: a month's meal fund for the notice board.
struct MealStatement
{
    QDate month;
    QString columnTitle;
    qint64 receipts = 0;
    Money received; // the meal column of the month's receipts, voided ones left out
    Money refunds;  // the refunds settled for the month
    // Receipts of the month whose meal fee is a stored text that is no amount
    // (an old file's "400元"): counted apart, never read as 0 or as its first number.
    QStringList notAmounts;
    Money net() const { return received - refunds; }
    qint64 childDays = 0; // school days a child with a meal plan was present
    std::vector<MealSpend> spending;
    Money spent;
    // The spending per child-day fed, to the fen; nothing without child-days.
    std::optional<Money> costPerChildDay() const;
    Money balance() const { return net() - spent; }

    // The term so far, from its first day to this month's last: what the
    // meal fund took (less refunds), spent and has left, the balance in
    // hundredths of a percent of the income (nothing without income), and
    // whether it stands beyond the office's limit either way.
    Term term;
    Money termNet;
    Money termSpent;
    Money termBalance() const { return termNet - termSpent; }
    std::optional<int> termBalanceShare() const;
    int balanceLimit = 200; // hundredths of a percent
    bool beyondLimit() const;
};

Status addMealSpending(const QSqlDatabase& db, QDate day, const QString& supplier, Money amount,
                       const ActivityStamp& stamp);
// balanceLimit: how far the term's balance may stand from nothing, in
// hundredths of a percent of its income (the settings' 伙食结余限度).
std::optional<MealStatement> mealStatement(const QSqlDatabase& db, QDate month, int mealColumn,
                                           const QString& columnTitle, QString* error, int balanceLimit = 200);
PrintedTable mealStatementDocument(const MealStatement& statement, const QString& schoolName);
Status writeMealStatementWorkbook(const MealStatement& statement, const QString& path);

} // namespace shouju
