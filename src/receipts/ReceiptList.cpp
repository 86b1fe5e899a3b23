/*
 * Describes the receipt list over DanBiao: which columns it reads and searches, and how each row
 * becomes a displayed line. Column 4 is zongE, which gives both the line's amount and the summed
 * amount.
 */
#include "receipts/ReceiptList.h"

#include "data/Schema.h"

namespace shouju {

namespace {
// A stored total that is empty or no number counts nothing.
Money amountOf(const QStringList& values)
{
    // Index 4 is zongE in the column order below.
    return Money::fromDecimalText(values[4]).value_or(Money());
}
} // namespace

const ListDefinition& receiptListDefinition()
{
    // Built once, on the first call, and shared by every caller.
    static const ListDefinition definition = [] {
        ListDefinition d;
        d.table = QStringLiteral("DanBiao");
        d.keyColumn = QStringLiteral("DanBiaoID");
        d.columns = {QStringLiteral("DanDate"),  QStringLiteral("DanHao"), QStringLiteral("BanJi"),
                     QStringLiteral("XinName"),  QStringLiteral("zongE"),  QStringLiteral("ShouKuanRen"),
                     QStringLiteral("DanBiaoID")};
        d.searchColumns = {QStringLiteral("DanHao"), QStringLiteral("XinName"), QStringLiteral("XieHao"),
                           QStringLiteral("BanJi"), QStringLiteral("DanDate")};
        d.lineOf = [](const QStringList& v, Money amount) {
            // The columns keep their order; the total is shown with 元 after it.
            return QStringList{v[0], v[1], v[2], v[3], amount.toText() + QStringLiteral("元"), v[5], v[6]};
        };
        d.amountOf = amountOf;
        d.amountColumn = QStringLiteral("zongE");
        d.searchIndex = schema::kReceiptSearchIndex;
        return d;
    }();
    return definition;
}

} // namespace shouju
