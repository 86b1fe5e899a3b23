#pragma once

#include "core/records/Record.h"

#include <array>

namespace shouju {

// A row of DanBiao, every column as text.
struct ReceiptRecord
{
    QString DanHao;
    QString DanDate;
    QString XinName;
    QString BanJi;
    QString XieHao;
    std::array<QString, 6> fei;
    QString zongE;
    QString DXzongE;
    QString BeiZhu;
    QString HuiJi;
    QString ShouKuanRen;
    QString PayMethod; // 现金, 微信 …; empty on receipts from before methods were kept
    QString SavedBy;   // the logged-in user who first saved it; empty without a login
    QString TxnNo;     // 交易单号: the payment platform's or the bank's number; unique when given
};

// How a receipt without a recorded method is shown and totalled.
inline const QString kNoPayMethod = QStringLiteral("（未记录）");

// The receipts (DanBiao), in the receipt editor's order.
const RecordTable<ReceiptRecord>& receiptRecord();

// The labels of the columns with this use, the fees under the office's own
// titles (收费1 … where a title is blank); forLog as RecordShape::labels.
QStringList receiptLabels(unsigned use, const QStringList& feeTitles, bool forLog = false);

} // namespace shouju
