#include "core/stores/ReceiptList.h"

#include "core/records/Receipt.h"

#include "core/data/Schema.h"
#include "core/stores/ReceiptStore.h"

namespace shouju {

namespace {
// A stored total that is empty or no number counts nothing, nor does a voided receipt's.
Money amountOf(const QStringList& values)
{
    if (values[6] == receiptstate::kVoided)
        return Money();
    return Money::fromDecimalText(values[4]).value_or(Money());
}
} // namespace

const ListDefinition& receiptListDefinition()
{
    static const ListDefinition definition = [] {
        ListDefinition d;
        d.table = receiptRecord().table;
        d.keyColumn = receiptRecord().key().name;
        d.columns = {QStringLiteral("DanDate"),  QStringLiteral("DanHao"), QStringLiteral("BanJi"),
                     QStringLiteral("XinName"),  QStringLiteral("zongE"),  QStringLiteral("ShouKuanRen"),
                     receiptstate::stateColumn(), QStringLiteral("DanBiaoID")};
        d.searchColumns = receiptRecord().names(Searched);
        // A voided or reversed receipt shows its own amount, its state at the line's end.
        d.lineOf = [](const QStringList& v, Money) {
            const Money amount = Money::fromDecimalText(v[4]).value_or(Money());
            const QString state = v[6].isEmpty() ? QString() : QStringLiteral("（%1）").arg(v[6]);
            return QStringList{v[0], v[1], v[2], v[3], amount.toText() + QStringLiteral("元"), v[5], v[7] + state};
        };
        d.amountOf = amountOf;
        d.amountColumn = receiptstate::countedTotal();
        d.searchIndex = schema::kReceiptSearchIndex;
        return d;
    }();
    return definition;
}

} // namespace shouju
