#include "core/stores/ReceiptList.h"

#include "core/records/Receipt.h"

#include "core/data/Schema.h"
#include "core/stores/ReceiptStore.h"

namespace shouju {

namespace {
// Where each column stands in the list's columns below.
enum Column { Date, Number, Class, Name, Total, Payee, Method, State, Txn, Key };

// A stored total that is empty or no number counts nothing, nor does a voided receipt's.
Money amountOf(const QStringList& values)
{
    if (values[State] == receiptstate::kVoided)
        return Money();
    return Money::fromDecimalText(values[Total]).value_or(Money());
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
                     QStringLiteral("PayMethod"), receiptstate::stateColumn(), QStringLiteral("TxnNo"),
                     QStringLiteral("DanBiaoID")};
        d.searchColumns = receiptRecord().names(Searched);
        d.dateColumn = QStringLiteral("DanDate");
        // A voided or reversed receipt shows its own amount, its state and how it was paid (with the
        // payment's transaction number) at the line's end.
        d.lineOf = [](const QStringList& v, Money) {
            const Money amount = Money::fromDecimalText(v[Total]).value_or(Money());
            const QString state = v[State].isEmpty() ? QString() : QStringLiteral("（%1）").arg(v[State]);
            QString method = v[Method].trimmed().isEmpty() ? kNoPayMethod : v[Method].trimmed();
            if (!v[Txn].trimmed().isEmpty())
                method += QStringLiteral("（%1）").arg(v[Txn].trimmed());
            return QStringList{v[Date],  v[Number], v[Class], v[Name], amount.toText() + QStringLiteral("元"),
                               v[Payee], v[Key] + state, method};
        };
        d.amountOf = amountOf;
        d.amountColumn = receiptstate::countedTotal();
        d.searchIndex = schema::kReceiptSearchIndex;
        return d;
    }();
    return definition;
}

} // namespace shouju
