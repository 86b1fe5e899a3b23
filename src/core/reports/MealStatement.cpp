/*
 * Builds the monthly meal-fund statement and renders it for the notice board, and records the meal
 * spending it reads. mealStatement takes the chosen fee column of the month's receipts, the
 * refunds settled for the month and the spending, through readFund. It reads the same figures
 * again for the term to date and adds the child-days fed from the meal refunds. The MealStatement
 * methods derive the cost per child-day and the term balance share from these sums. figureRows,
 * figuresTable and spendingTable turn a finished statement into the printed document and the
 * two-sheet workbook.
 */
#include "core/reports/MealStatement.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/data/TextRows.h"
#include "core/stores/Meals.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QVariant>

#include <cstdlib>

namespace shouju {

namespace {

QString dayText(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

std::optional<Money> MealStatement::costPerChildDay() const
{
    if (childDays <= 0)
        return std::nullopt;
    // Rounds spent ÷ childDays half up in fen. For example, 5 fen over 2 child-days gives (10+2)/4
    // = 3, and 10000 fen over 3 gives (20000+3)/6 = 3333.
    return Money::fromFen((spent.fen() * 2 + childDays) / (childDays * 2)); // half up
}

Status addMealSpending(const QSqlDatabase& db, QDate day, const QString& supplier, Money amount,
                       const ActivityStamp& stamp)
{
    if (!day.isValid())
        return Status::failure(ErrInvalidArgument, QStringLiteral("请填写支出的日期。"));
    if (amount <= Money{})
        return Status::failure(ErrInvalidArgument, QStringLiteral("支出的金额要大于零。"));
    // The spending row and its activity line go in together; commit runs only after both have
    // succeeded.
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    Statement query(db);
    query.prepare(QStringLiteral("insert into MealSpending (Day, Supplier, Amount, CreatedAt, CreatedBy) values (?, ?, "
                                 "?, ?, ?)"));
    // Day is stored as yyyy-MM-dd, which the text range comparison on Day in readFund depends on.
    for (const QVariant& v :
         QVariantList{dayText(day), trimBlanks(supplier), amount.toText(), stamp.when, stamp.user})
        query.addBindValue(v);
    if (!query.exec())
        return Status::failure(ErrDatabase, query.lastError().text());
    QString error;
    if (!appendActivity(db, stamp,
                        {QStringLiteral("伙食支出"), 0,
                         QStringLiteral("%1 %2 %3 元").arg(dayText(day), trimBlanks(supplier), amount.toFixedText())},
                        &error))
        return Status::failure(ErrDatabase, error);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

std::optional<int> MealStatement::termBalanceShare() const
{
    // There is no share when the term's net income is zero or negative.
    if (termNet <= Money{})
        return std::nullopt;
    // Half away from zero, in hundredths of a percent.
    const qint64 scaled = termBalance().fen() * 10000;
    // Adding or subtracting half of termNet before the truncating division rounds half away from
    // zero. A balance of 150.00 over a net of 10000.00 gives (150000000 + 500000) / 1000000 = 150,
    // i.e. 1.5%; a balance of -150.00 gives -150.
    const qint64 share = (scaled >= 0 ? scaled + termNet.fen() / 2 : scaled - termNet.fen() / 2) / termNet.fen();
    return int(share);
}

bool MealStatement::beyondLimit() const
{
    // balanceLimit is in hundredths of a percent, like the share. A share equal to the limit is
    // not beyond it, and no share is never beyond.
    const auto share = termBalanceShare();
    return share && std::abs(*share) > balanceLimit;
}

namespace {

// The meal fund's figures from first to last (whole months): the meal column
// of the receipts dated then, the refunds settled for those months, the spending.
bool readFund(const QSqlDatabase& db, QDate first, QDate last, int mealColumn, MealStatement& s, QString* error)
{
    // Dates the program wrote are sorted out by the database; any other way of writing one is read here.
    TextRows rows(db,
                  QStringLiteral("select DanDate, fei%1, case when exists (select 1 from ReceiptState rs where "
                                 "rs.DanBiaoID = DanBiao.DanBiaoID and rs.ReversalOf is not null) then 1 else 0 end "
                                 "from DanBiao where DanBiaoID>0 and not (%2 and substr(DanDate, 1, 10) not between ? "
                                 "and ?) and %3")
                      .arg(mealColumn)
                      .arg(dialect::startsWithIsoDay(db, QStringLiteral("DanDate")), receiptstate::notVoided()),
                  {dayText(first), dayText(last)});
    // The figures add into s, so each call needs a fresh MealStatement; mealStatement uses a
    // separate one for the term.
    while (rows.next()) {
        const auto day = parseDayText(rows.text(0));
        // Unreadable dates are skipped without being counted anywhere. The range check catches
        // dates in other forms that the query let through.
        if (!day || *day < first || *day > last)
            continue;
        const QString text = trimBlanks(rows.text(1));
        const auto read = Money::fromDecimalText(text);
        // A blank box reads as 0 and is dropped below; any other text that is not a number is
        // listed in notAmounts.
        if (!read && !text.isEmpty()) {
            s.notAmounts << text;
            continue;
        }
        const Money fee = read.value_or(Money{});
        // Zero fees add neither to received nor to the receipt count.
        if (fee == Money{})
            continue;
        // A refund paid out on a receipt of its own is counted once, among the
        // refunds (its settlement); a reversal takes back what its original brought.
        if (fee < Money{} && rows.text(2) != QStringLiteral("1"))
            continue;
        // The third column is 1 for reversals, so received holds the positive fees and the
        // reversals' negative ones.
        s.received += fee;
        ++s.receipts;
    }
    if (!rows.ok()) {
        *error = rows.error();
        return false;
    }
    Statement query(db);
    // Settlements match by their yyyy-MM month, so whole months from first to last take in every
    // settlement of those months.
    query.prepare(QStringLiteral("select Amount from MealSettlements where Month>=? and Month<=?"));
    query.addBindValue(first.toString(QStringLiteral("yyyy-MM")));
    query.addBindValue(last.toString(QStringLiteral("yyyy-MM")));
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // A settlement amount that is not a number counts as 0.
    while (query.next())
        s.refunds += Money::fromDecimalText(query.value(0).toString()).value_or(Money{});
    query.prepare(QStringLiteral("select SpendID, Day, Supplier, Amount from MealSpending where Day>=? and Day<=? "
                                 "order by Day, SpendID"));
    query.addBindValue(dayText(first));
    query.addBindValue(dayText(last));
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // Spending comes in day order for the spending sheet; an amount that is not a number counts as
    // 0.
    while (query.next()) {
        MealSpend spend{query.value(0).toLongLong(),
                        QDate::fromString(query.value(1).toString(), QStringLiteral("yyyy-MM-dd")),
                        query.value(2).toString(),
                        Money::fromDecimalText(query.value(3).toString()).value_or(Money{})};
        s.spent += spend.amount;
        s.spending.push_back(spend);
    }
    return true;
}

} // namespace

std::optional<MealStatement> mealStatement(const QSqlDatabase& db, QDate month, int mealColumn,
                                           const QString& columnTitle, QString* error, int balanceLimit)
{
    MealStatement s;
    // Any day selects its month; the statement always covers its 1st to its last day.
    s.month = QDate(month.year(), month.month(), 1);
    s.columnTitle = columnTitle;
    s.balanceLimit = balanceLimit;
    const QDate last = s.month.addMonths(1).addDays(-1);
    // mealColumn picks one of fei1 to fei6 in readFund's query, so it is checked before any read.
    if (mealColumn < 1 || mealColumn > 6) {
        *error = QStringLiteral("请在设置中选择哪一项收费是伙食费。");
        return std::nullopt;
    }
    if (!readFund(db, s.month, last, mealColumn, s, error))
        return std::nullopt;
    s.term = termOf(s.month);
    // When the month opens its term, the term to date is the month itself and its figures are
    // reused. For example, October 2026 in a term from 2026-09-01 is read again from 2026-09-01 to
    // 2026-10-31.
    if (s.term.first == s.month) {
        s.termNet = s.net();
        s.termSpent = s.spent;
    } else {
        MealStatement term;
        if (!readFund(db, s.term.first, last, mealColumn, term, error))
            return std::nullopt;
        s.termNet = term.net();
        s.termSpent = term.spent;
    }
    // Child-days fed: the school days of each child with a meal plan, less its absences.
    const auto fed = meals::refunds(db, s.month, QString(), error);
    if (!fed)
        return std::nullopt;
    for (const MealRefund& r : *fed)
        s.childDays += r.presentDays;
    return s;
}

namespace {

// "1.5%", "-2.5%", "2%": hundredths of a percent as the notice board shows them.
QString percentText(int hundredths)
{
    // 150 gives 1.50, trimmed to 1.5%, and -250 gives -2.5%. 200 gives 2% because the fraction is
    // added only when it is not zero, so zeros of the whole part are never chopped.
    const QString sign = hundredths < 0 ? QStringLiteral("-") : QString();
    const int whole = std::abs(hundredths);
    QString text = QString::number(whole / 100);
    if (whole % 100 != 0) {
        text += u'.' + QStringLiteral("%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
        while (text.endsWith(u'0'))
            text.chop(1);
    }
    return sign + text + u'%';
}

std::vector<QStringList> figureRows(const MealStatement& s)
{
    const auto cost = s.costPerChildDay();
    std::vector<QStringList> rows = {{QStringLiteral("伙食费收入（%1 张收据）").arg(s.receipts), s.received.toFixedText()},
                                     {QStringLiteral("缺勤退费"), s.refunds.toFixedText()},
                                     {QStringLiteral("净收入"), s.net().toFixedText()},
                                     {QStringLiteral("伙食支出"), s.spent.toFixedText()},
                                     {QStringLiteral("结余"), s.balance().toFixedText()},
                                     {QStringLiteral("就餐人天"), QString::number(s.childDays)},
                                     {QStringLiteral("每人每天伙食成本"), cost ? cost->toFixedText() : QStringLiteral("—")}};
    const auto share = s.termBalanceShare();
    // The term span shown ends on the month's last day, matching the term-to-date figures.
    const QString termName = QStringLiteral("本学期（%1 至 %2）").arg(dayText(s.term.first),
                                                               dayText(s.month.addMonths(1).addDays(-1)));
    rows.push_back({termName + QStringLiteral("伙食费净收入"), s.termNet.toFixedText()});
    rows.push_back({termName + QStringLiteral("伙食支出"), s.termSpent.toFixedText()});
    // Labelled 亏损 when the term balance is negative; the limit note is added only when beyondLimit
    // holds.
    rows.push_back({QStringLiteral("本学期%1（占净收入 %2）%3")
                        .arg(s.termBalance() < Money{} ? QStringLiteral("亏损") : QStringLiteral("结余"),
                             share ? percentText(*share) : QStringLiteral("—"),
                             s.beyondLimit() ? QStringLiteral("，超出 ±%1").arg(percentText(s.balanceLimit))
                                             : QString()),
                    s.termBalance().toFixedText()});
    // Shows at most five of the texts that were not amounts, with an ellipsis when there are more.
    if (!s.notAmounts.isEmpty())
        rows.push_back({QStringLiteral("未计入：%1 张收据的伙食费不是金额").arg(s.notAmounts.size()),
                        s.notAmounts.mid(0, 5).join(QStringLiteral("、")) +
                            (s.notAmounts.size() > 5 ? QStringLiteral("……") : QString())});
    return rows;
}

ExportTable figuresTable(const MealStatement& s)
{
    ExportTable table;
    table.sheetName = QStringLiteral("伙食费公示");
    table.headers = {QStringLiteral("项目"), QStringLiteral("金额")};
    // The rows are separate figures, so no totals row is summed under them.
    table.totalsRow = false;
    table.rows = figureRows(s);
    return table;
}

ExportTable spendingTable(const MealStatement& s)
{
    ExportTable table;
    table.sheetName = QStringLiteral("伙食支出");
    table.headers = {QStringLiteral("日期"), QStringLiteral("供应商"), QStringLiteral("金额")};
    table.amountColumns = {2};
    for (const MealSpend& spend : s.spending)
        table.rows.push_back({dayText(spend.day), spend.supplier, spend.amount.toFixedText()});
    return table;
}

} // namespace

PrintedTable mealStatementDocument(const MealStatement& s, const QString& schoolName)
{
    PrintedTable document;
    document.title = (schoolName.isEmpty() ? QString() : schoolName + u' ') + QStringLiteral("伙食费公示");
    document.subtitle = {QStringLiteral("%1年%2月").arg(s.month.year()).arg(s.month.month())};
    // Column 1 holds every figure, so it is marked as the number column.
    PrintedTable::Section figures = sectionWithTotal(figuresTable(s), {});
    figures.numberColumns = {1};
    document.sections.push_back(figures);
    // The spending section closes with 合计 and the month's spending in the amount column.
    document.sections.push_back(
        sectionWithTotal(spendingTable(s), {QStringLiteral("合计"), QString(), s.spent.toFixedText()}));
    return document;
}

Status writeMealStatementWorkbook(const MealStatement& s, const QString& path)
{
    // Figures first, then the spending lines, as two sheets.
    return writeWorkbook({figuresTable(s), spendingTable(s)}, path);
}

} // namespace shouju
