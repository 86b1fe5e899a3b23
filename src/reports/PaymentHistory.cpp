/*
 * Builds one child's payment history. It opens the database, loads the child by ID, then reads the
 * matching receipts newest first into an export table while summing their totals exactly.
 */
#include "reports/PaymentHistory.h"

#include "children/ChildStore.h"
#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/TextRows.h"

namespace shouju {

Status paymentHistory(const QString& databasePath, const QString& settingsPath, qint64 childId,
                      PaymentHistory* history, QString* childName)
{
    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure().number, db.openFailure().description);
    ChildStore children(db.connection());
    const auto child = children.load(childId);
    if (!child)
        return Status::failure(ErrNotFound, QStringLiteral("没找到此ID"));
    *childName = trimBlanks(child->XinName);
    const QString number = trimBlanks(child->XieHao);
    // The table is replaced here, but sum and notAmounts are only added to, so the caller should
    // pass them at zero.
    history->table = receiptTable(settingsPath);
    history->table.sheetName = QStringLiteral("缴费记录");
    // Where both have a student number they must agree; a receipt or child without one matches by name.
    TextRows rows(db.connection(),
                  QStringLiteral("select %1 from DanBiao where DanBiaoID>0 and XinName=? and "
                                 "(?='' or ifnull(XieHao,'')='' or XieHao=?) order by DanBiaoID desc")
                      .arg(receiptExportColumns().join(QStringLiteral(", "))),
                  {*childName, number, number});
    // Index of the total among receiptExportColumns(), so every row must have at least twelve
    // columns.
    const int totalColumn = 11;
    while (rows.next()) {
        QStringList values;
        for (int c = 0; c < receiptExportColumns().size(); ++c)
            values << rows.text(c);
        // A total that doesn't read as a decimal still lists its row, but it counts in notAmounts
        // instead of the sum.
        if (const auto amount = Money::fromDecimalText(values[totalColumn]))
            history->sum = history->sum + *amount;
        else
            ++history->notAmounts;
        history->table.rows.push_back(values);
    }
    // A read error seen after the loop fails the call, yet the rows already collected stay in
    // history.
    if (!rows.ok())
        return Status::failure(ErrDatabase, rows.error());
    return Status::success();
}

} // namespace shouju
