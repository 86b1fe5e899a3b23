/*
 * Gathers one child's receipts into an exportable table with totals, and lays that table out as a
 * printable document. paymentHistory opens the database, finds the child, and selects receipts by
 * name and student number. It sums the total of each receipt that is not voided and counts voided
 * and unreadable totals separately. It then reorders rows by the receipt's own date.
 * paymentHistoryDocument takes that filled PaymentHistory and picks the printed columns, heading
 * lines and a closing sum row.
 */
#include "core/reports/PaymentHistory.h"

#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/TextRows.h"
#include "core/stores/ChildStore.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <algorithm>

namespace shouju {

Status paymentHistory(const QString& databasePath, const QString& settingsPath, qint64 childId,
                      PaymentHistory* history, QString* childName)
{
    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    ChildStore children(db.connection());
    const auto child = children.load(childId);
    if (!child)
        return Status::failure(ErrNotFound, QStringLiteral("没找到此ID"));
    *childName = trimBlanks(child->XinName);
    // The child's number is bound twice: once to test whether it is blank, once to compare with
    // the receipt's number.
    const QString number = trimBlanks(child->XieHao);
    history->childName = *childName;
    history->childNumber = number;
    history->schoolName =
        trimBlanks(ReadSetting(setting::kMain, setting::kUnit1, settingsPath));
    history->table = receiptTable(settingsPath);
    history->table.sheetName = QStringLiteral("缴费记录");
    // Where both have a student number they must agree; a receipt or child without one matches by name.
    TextRows rows(db.connection(),
                  QStringLiteral("select %1 from DanBiao where DanBiaoID>0 and XinName=? and "
                                 "(?='' or coalesce(XieHao,'')='' or XieHao=?) order by DanBiaoID desc")
                      .arg(receiptExportColumns().join(QStringLiteral(", "))),
                  {*childName, number, number});
    // Column 11 of the export columns is read as the receipt total. Both the sum and the
    // document's total cell depend on that position.
    const int totalColumn = 11;
    const int methodColumn = int(receiptExportColumns().indexOf(QStringLiteral("PayMethod")));
    while (rows.next()) {
        QStringList values;
        for (int c = 0; c < receiptExportColumns().size(); ++c)
            values << rows.text(c);
        // A blank payment method is shown with the no-method label rather than as an empty cell.
        if (trimBlanks(values[methodColumn]).isEmpty())
            values[methodColumn] = kNoPayMethod;
        // A voided receipt still appears in the table but adds nothing. A total that doesn't parse
        // as an amount is counted in notAmounts, never added as 0.
        if (values.value(history->table.stateColumn) == receiptstate::kVoided)
            ++history->voided;
        else if (const auto amount = Money::fromDecimalText(values[totalColumn]))
            history->sum = history->sum + *amount;
        else
            ++history->notAmounts;
        history->table.rows.push_back(values);
    }
    if (!rows.ok())
        return Status::failure(ErrDatabase, rows.error());
    // Newest date first (a receipt dated back stands where its date puts it),
    // the newest key first on one day; a date that reads as none goes last.
    std::vector<std::pair<QDate, QStringList>> dated;
    for (QStringList& values : history->table.rows) {
        const auto when = parseDateText(values[0]);
        dated.emplace_back(when ? when->date() : QDate(), std::move(values));
    }
    // The sort is stable, so receipts on the same day keep the query's newest-key-first order.
    // Rows whose date doesn't parse sort after every dated row.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (a.first.isValid() != b.first.isValid())
            return a.first.isValid();
        return a.first > b.first;
    });
    history->table.rows.clear();
    for (auto& [date, values] : dated)
        history->table.rows.push_back(std::move(values));
    return Status::success();
}

PrintedTable paymentHistoryDocument(const PaymentHistory& history)
{
    PrintedTable document;
    document.title = (history.schoolName.isEmpty() ? QString() : history.schoolName + u' ') +
                     QStringLiteral("缴费记录");
    QString who = QStringLiteral("幼儿：") + history.childName;
    if (!history.childNumber.isEmpty())
        who += QStringLiteral("　学号：") + history.childNumber;
    who += QStringLiteral("　共 %1 张收据，合计 %2 元").arg(history.table.rows.size()).arg(history.sum.toFixedText());
    document.subtitle << who;
    if (history.voided > 0)
        document.subtitle << QStringLiteral("其中 %1 张已作废，没有计入").arg(history.voided);
    if (history.notAmounts > 0)
        document.subtitle << QStringLiteral("其中 %1 张的合计不是金额，没有计入").arg(history.notAmounts);
    // Date, number, class, six fees, total, remark, how it was paid.
    PrintedTable::Section section = sectionOf(
        history.table, {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 13, int(receiptExportColumns().indexOf(QStringLiteral("PayMethod")))});
    // The sum row has one cell per printed column. Position 9 of the chosen columns is export
    // column 11, the total, so the sum lands under it.
    QStringList sum(section.headers.size());
    sum[0] = QStringLiteral("合计");
    sum[9] = history.sum.toFixedText();
    section.rows.push_back(sum);
    section.lastRowIsTotal = true;
    document.sections.push_back(section);
    return document;
}

} // namespace shouju
