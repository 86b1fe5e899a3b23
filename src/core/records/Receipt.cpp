/*
 * Describes the DanBiao receipts table as a RecordTable in the receipt editor's order. It also
 * builds that table's column labels with the office's own fee titles in place of 收费1 to 收费6.
 * receiptLabels walks the same column list with the same use mask as RecordShape::names, so each
 * label lines up with a name at the same position.
 */
#include "core/records/Receipt.h"

namespace shouju {

namespace {

// A column the clerk types on the receipt is exported, logged and written from the screen.
constexpr unsigned kTyped = Exported | Logged | Edited;
// Fee amounts add BlankIsZero, so a blank fee is stored as 0. The total zongE keeps only kTyped.
constexpr unsigned kFee = kTyped | BlankIsZero;

// Each fee column needs its own plain function pointer. The index is zero-based, so fee<2> serves
// fei3.
template <int Fee>
QString& fee(ReceiptRecord& r)
{
    return r.fei[Fee];
}

} // namespace

const RecordTable<ReceiptRecord>& receiptRecord()
{
    using K = ColumnKind;
    using R = ReceiptRecord;
    // XieHao and SavedBy lack Logged, so changes to them put nothing on the log's line. TxnNo is
    // compared with letter case. The searched columns are the name, class, date, receipt number
    // and XieHao. With no final argument, the table has a recycle table.
    static const RecordTable<ReceiptRecord> table(
        QStringLiteral("DanBiao"), QStringLiteral("收据"), QStringLiteral("张"),
        {
            {{QStringLiteral("DanBiaoID"), K::Key, QStringLiteral("ID"), Exported}},
            {{QStringLiteral("XinName"), K::Text, QStringLiteral("姓名"), Searched | kTyped},
             [](R& r) -> QString& { return r.XinName; }},
            {{QStringLiteral("BanJi"), K::Text, QStringLiteral("班级"), Searched | kTyped},
             [](R& r) -> QString& { return r.BanJi; }},
            {{QStringLiteral("DanDate"), K::Date, QStringLiteral("日期"), Searched | kTyped},
             [](R& r) -> QString& { return r.DanDate; }},
            {{QStringLiteral("DanHao"), K::Text, QStringLiteral("单号"), Searched | kTyped},
             [](R& r) -> QString& { return r.DanHao; }},
            {{QStringLiteral("fei1"), K::Money, QStringLiteral("收费1"), kFee}, fee<0>},
            {{QStringLiteral("fei2"), K::Money, QStringLiteral("收费2"), kFee}, fee<1>},
            {{QStringLiteral("fei3"), K::Money, QStringLiteral("收费3"), kFee}, fee<2>},
            {{QStringLiteral("fei4"), K::Money, QStringLiteral("收费4"), kFee}, fee<3>},
            {{QStringLiteral("fei5"), K::Money, QStringLiteral("收费5"), kFee}, fee<4>},
            {{QStringLiteral("fei6"), K::Money, QStringLiteral("收费6"), kFee}, fee<5>},
            {{QStringLiteral("zongE"), K::Money, QStringLiteral("合计"), kTyped},
             [](R& r) -> QString& { return r.zongE; }},
            {{QStringLiteral("DXzongE"), K::Text, QStringLiteral("大写金额"), kTyped},
             [](R& r) -> QString& { return r.DXzongE; }},
            {{QStringLiteral("BeiZhu"), K::Text, QStringLiteral("备注"), kTyped},
             [](R& r) -> QString& { return r.BeiZhu; }},
            {{QStringLiteral("HuiJi"), K::Text, QStringLiteral("会计"), kTyped},
             [](R& r) -> QString& { return r.HuiJi; }},
            {{QStringLiteral("ShouKuanRen"), K::Text, QStringLiteral("收款人"), kTyped},
             [](R& r) -> QString& { return r.ShouKuanRen; }},
            // Filled by the name look-up, not typed on the receipt; written with it.
            {{QStringLiteral("XieHao"), K::Text, QStringLiteral("学号"), Searched | Exported | Edited},
             [](R& r) -> QString& { return r.XieHao; }},
            {{QStringLiteral("PayMethod"), K::Text, QStringLiteral("收款方式"), kTyped},
             [](R& r) -> QString& { return r.PayMethod; }},
            // Set at the first save, kept by every later one: whose till the money went into.
            {{QStringLiteral("SavedBy"), K::Text, QStringLiteral("开票人"), Exported | Edited},
             [](R& r) -> QString& { return r.SavedBy; }},
            {{QStringLiteral("TxnNo"), K::Text, QStringLiteral("交易单号"), kTyped | Exact},
             [](R& r) -> QString& { return r.TxnNo; }},
        });
    return table;
}

// This is RecordShape::labels with one difference: a fee column whose title is non-blank shows
// that title instead of 收费N.
QStringList receiptLabels(unsigned use, const QStringList& feeTitles, bool forLog)
{
    QStringList labels;
    for (const ColumnShape& column : receiptRecord().columns) {
        // The same filter that names(use) uses, so label i belongs to name i.
        if (!(column.uses & use))
            continue;
        // With forLog, a column that is not Logged gets an empty label. The empty label also skips
        // the title swap below, so the slot stays empty.
        QString label = forLog && !column.has(Logged) ? QString() : column.label;
        if (!label.isEmpty() && column.name.startsWith(QStringLiteral("fei"))) {
            // Fee columns are named fei1 to fei6, and mid(3) keeps the digit. For fei4 that gives
            // 4 - 1 = 3, which is feeTitles[3]. A missing or blank title keeps 收费4.
            const int i = column.name.mid(3).toInt() - 1;
            const QString title = i < feeTitles.size() ? feeTitles[i].trimmed() : QString();
            if (!title.isEmpty())
                label = title;
        }
        // Every matching column adds exactly one entry, even an empty one, so positions stay
        // aligned with names().
        labels << label;
    }
    return labels;
}

} // namespace shouju
