/*
 * Builds the 收费公示 of a term from the fee plans and the publication texts kept in settings, and
 * renders it as printed pages and as a workbook. feePublication chooses the plans that apply in
 * the term, turns each nonzero fee column into a published line, and sorts the lines.
 * feePublicationTable and closingTable format that list and the closing notes; the document and
 * workbook writers only combine them.
 */
#include "core/reports/FeePublication.h"

#include "core/base/Settings.h"
#include "core/records/FeePlan.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/FeePlans.h"
#include "core/text/Pinyin.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace shouju {

namespace {

// Monthly and term kinds get their own unit; any other kind is charged per occasion.
QString unitOf(const QString& kind)
{
    if (kind == periodkind::kMonthly)
        return QStringLiteral("元/月");
    if (kind == periodkind::kTerm)
        return QStringLiteral("元/学期");
    return QStringLiteral("元/次");
}


} // namespace

// For example, "<period label>学期（2024-09-01 至 2025-01-20）".
QString termTitle(const Term& term)
{
    return QStringLiteral("%1学期（%2 至 %3）")
        .arg(bills::periodLabel(term.key), term.first.toString(QStringLiteral("yyyy-MM-dd")),
             term.last.toString(QStringLiteral("yyyy-MM-dd")));
}

PublicationTexts publicationTexts(const QString& settingsPath)
{
    const auto read = [&settingsPath](const QString& key) {
        return ReadSetting(setting::kPublication, key, settingsPath).trimmed();
    };
    PublicationTexts texts;
    texts.basis = read(setting::kPublicationBasis);
    // Settings number the columns 1 to 6; the array holds them at 0 to 5.
    for (int c = 1; c <= 6; ++c)
        texts.columnBasis[std::size_t(c - 1)] = read(setting::publicationBasis(c));
    texts.scope = read(setting::kPublicationScope);
    texts.complaintPhone = read(setting::kComplaintPhone);
    texts.note = read(setting::kPublicationNote);
    return texts;
}

std::optional<FeePublication> feePublication(const QSqlDatabase& db, const Term& term, const QStringList& feeTitles,
                                             int mealColumn, const PublicationTexts& texts, const QString& school,
                                             QString* error)
{
    const auto plans = feeplans::all(db, error);
    if (!plans)
        return std::nullopt;
    FeePublication publication;
    publication.school = school.trimmed();
    publication.term = term;
    publication.complaintPhone = texts.complaintPhone;
    publication.note = texts.note;
    // Per class and period kind: the plan in force on the term's first day, and every later one within the term.
    std::map<std::pair<QString, QString>, const FeePlan*> inForce;
    std::vector<const FeePlan*> chosen;
    for (const FeePlan& plan : *plans) {
        // A one-time plan is asked on its own day only.
        if (plan.validFrom > term.last || (plan.periodKind == periodkind::kOnce && plan.validFrom < term.first))
            continue;
        // Every plan that starts after the term's first day is published, each with its own start
        // date.
        if (plan.validFrom > term.first) {
            chosen.push_back(&plan);
            continue;
        }
        // Among plans starting on or before the first day, only the latest per class and period
        // kind is kept; with plans from 03-01 and 08-01 and a term from 09-01, the 08-01 plan
        // stays.
        const FeePlan*& held = inForce[{plan.className, plan.periodKind}];
        if (!held || held->validFrom < plan.validFrom)
            held = &plan;
    }
    for (const auto& [key, plan] : inForce)
        chosen.push_back(plan);

    // Lines sort by column order, then plans for every class before class plans (false sorts
    // first), then the pinyin of the class, then the start date.
    struct Keyed
    {
        std::tuple<int, bool, QString, QDate> key;
        PublishedFee fee;
    };
    std::vector<Keyed> lines;
    for (const FeePlan* plan : chosen) {
        const bool everyone = plan->className == kAllClasses;
        const QString scope =
            everyone ? (texts.scope.isEmpty() ? QStringLiteral("全园幼儿") : texts.scope) : plan->className;
        // A plan that began before the term is shown as taking effect on the term's first day.
        const QDate from = std::max(plan->validFrom, term.first);
        for (int c = 0; c < 6; ++c) {
            const Money amount = plan->fees[std::size_t(c)];
            if (amount == Money{})
                continue;
            // A column's own basis wins; an empty one falls back to the general basis.
            const QString basis = texts.columnBasis[std::size_t(c)].isEmpty() ? texts.basis
                                                                              : texts.columnBasis[std::size_t(c)];
            // A column with no title is published as 收费N, N counting from 1.
            const QString title = feeTitles.value(c, QStringLiteral("收费%1").arg(c + 1));
            const auto add = [&](const QString& item, Money standard, const QString& unit, int order) {
                lines.push_back({{order, !everyone, PinyinOfText(plan->className), from},
                                 {item, scope, standard, unit, from, basis}});
            };
            // Doubling the column index leaves room for the column's refund line: column 2 orders
            // as 4, and its refund line as 5.
            add(title, amount, unitOf(plan->periodKind), 2 * c);
            // mealColumn counts from 1, so it matches c + 1. The refund line is added only with a
            // positive meal price.
            if (c + 1 == mealColumn && plan->mealPrice > Money{})
                add(title + QStringLiteral("（缺勤退费）"), plan->mealPrice, QStringLiteral("元/天"), 2 * c + 1);
        }
    }
    // A stable sort keeps the plan order among lines with equal keys.
    std::stable_sort(lines.begin(), lines.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (Keyed& line : lines)
        publication.fees.push_back(std::move(line.fee));
    return publication;
}

ExportTable feePublicationTable(const FeePublication& publication)
{
    ExportTable table;
    table.sheetName = QStringLiteral("收费公示");
    table.headers = {QStringLiteral("序号"), QStringLiteral("收费项目"), QStringLiteral("收费对象"),
                     QStringLiteral("收费标准"), QStringLiteral("计费单位"), QStringLiteral("执行日期"),
                     QStringLiteral("收费依据")};
    table.countColumns = {0};
    table.amountColumns = {3};
    // No totals row: the standards are per month, per term, per time or per day.
    table.totalsRow = false;
    int n = 0;
    for (const PublishedFee& fee : publication.fees)
        table.rows.push_back({QString::number(++n), fee.item, fee.scope, fee.standard.toFixedText(), fee.unit,
                              fee.from.toString(QStringLiteral("yyyy-MM-dd")), fee.basis});
    return table;
}

namespace {

ExportTable closingTable(const FeePublication& publication)
{
    ExportTable table;
    table.sheetName = QStringLiteral("公示说明");
    table.headers = {QStringLiteral("事项"), QStringLiteral("内容")};
    table.totalsRow = false;
    // The complaint phone always appears, with a placeholder when it is unset; the note appears
    // only when it has text.
    table.rows.push_back({QStringLiteral("投诉电话"),
                          publication.complaintPhone.isEmpty() ? QStringLiteral("（未设置）") : publication.complaintPhone});
    if (!publication.note.isEmpty())
        table.rows.push_back({QStringLiteral("说明"), publication.note});
    return table;
}

} // namespace

PrintedTable feePublicationDocument(const FeePublication& publication)
{
    PrintedTable document;
    document.title =
        (publication.school.isEmpty() ? QString() : publication.school + u' ') + QStringLiteral("收费公示");
    document.subtitle = {termTitle(publication.term)};
    PrintedTable::Section fees = sectionWithTotal(feePublicationTable(publication), {});
    // The fees print without a section heading, directly under the title and the term.
    fees.heading.clear();
    document.sections.push_back(std::move(fees));
    document.sections.push_back(sectionWithTotal(closingTable(publication), {}));
    return document;
}

Status writeFeePublicationWorkbook(const FeePublication& publication, const QString& path)
{
    return writeWorkbook({feePublicationTable(publication), closingTable(publication)}, path);
}

} // namespace shouju
