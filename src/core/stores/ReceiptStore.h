#pragma once

#include "core/base/Result.h"
#include "core/records/Receipt.h"
#include "core/stores/ActivityLog.h"
#include "core/text/CapitalAmount.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace shouju {

// A number of the register of every receipt number ever saved.
struct RegisteredNumber
{
    QString number;
    QString firstSavedAt;
    QString state; // 有效, 作废, 已删除, 恢复时撤销
    qint64 receiptId = 0;
    QString summary; // name and total when it was last saved
};

// What became of a saved receipt since it was saved.
struct ReceiptStatus
{
    QString voidedAt; // empty: not voided
    QString voidedBy;
    QString voidReason;
    qint64 reversalOf = 0; // the receipt this one reverses
    qint64 reversedBy = 0; // the receipt, neither voided nor deleted, that reverses this one
    int printCount = 0;
    QString lastPrintedAt;
    bool voided() const { return !voidedAt.isEmpty(); }
};

// A receipt's state as lists, exports and reports read it along with its
// columns: SQL over DanBiao (the receipt's key is DanBiao.DanBiaoID).
namespace receiptstate {
inline const QString kVoided = QStringLiteral("作废");
inline const QString kReversed = QStringLiteral("已红冲");
inline const QString kReversal = QStringLiteral("红冲");
// 作废, 已红冲, 红冲 or an empty text.
const QString& stateColumn();
// True for a receipt that is not voided.
const QString& notVoided();
// The total as sums count it: "0" for a voided receipt.
const QString& countedTotal();
} // namespace receiptstate

// The receipts table, on a connection the caller owns. Failures of the steps
// are kept in errors() for the action's log entry.
class ReceiptStore
{
public:
    explicit ReceiptStore(QSqlDatabase db);

    // True when no receipt has this number (also when the table cannot be read,
    // so that the numbering always ends).
    bool IsDanHaoFree(const QString& number);
    // The next free receipt number after the greatest numeric one ever
    // registered, in text order; "00001" for an empty table or an unreadable database.
    QString NextDanHao();
    // The number's entry in the register, when it was ever saved.
    std::optional<RegisteredNumber> registered(const QString& number);

    // Writes a receipt as a new row (id 0) or over the row of id, every value
    // trimmed, an empty fee as "0", in one transaction.
    // With a stamp the activity log records the save (新建收据 / 修改收据) with it.
    SaveOutcome writeReceipt(qint64 id, const ReceiptRecord& record, const ActivityStamp* stamp = nullptr);
    // A new receipt under the number the program proposed: when another
    // computer took that number meanwhile, under the next free one, decided in
    // the same transaction as the row (saves of proposed numbers take turns);
    // *number is the number it got.
    // also runs in the same transaction after the row is written (and its bills paid), with its key.
    SaveOutcome writeNewProposed(const ReceiptRecord& record, const ActivityStamp* stamp, QString* number,
                                 const std::function<QString(qint64)>& also = {});
    std::optional<ReceiptRecord> load(qint64 id);
    // Nothing when the receipt's state cannot be read.
    std::optional<ReceiptStatus> status(qint64 id);
    // The receipts of these keys with what printing needs of their state
    // (voided, prints so far), in the keys' order; a key whose row is gone is left out.
    struct Printable
    {
        qint64 id = 0;
        ReceiptRecord record;
        ReceiptStatus status;
    };
    std::vector<Printable> loadForPrinting(const std::vector<qint64>& ids);

    // Voids the receipts in one transaction with their log lines (作废收据):
    // each is kept with its number, marked with who, when and why, and counts
    // nothing from then on. Refused whole, naming the receipt, when one is
    // gone, voided already or reversed.
    Status voidReceipts(const std::vector<qint64>& ids, const QString& reason, const ActivityStamp& stamp);
    // A new receipt under the next number with the original's amounts negated,
    // linked to it, with its log line (红冲收据); *number is the number it got.
    SaveOutcome reverseReceipt(qint64 id, const ActivityStamp& stamp, QString* number);
    // Counts a print of each receipt (time and number of prints) in one
    // transaction; a receipt printed before gets a log line 补打收据, one
    // printed for the first time 打印收据 when logFirst.
    Status recordPrints(const std::vector<qint64>& ids, const ActivityStamp& stamp, bool logFirst);

    // Adds a child of this exact name with its initials and class when the
    // register has none; an empty name adds nothing. With a stamp the
    // activity log records the child added (新增幼儿) in the same transaction.
    Status AddChildIfNew(const QString& name, const QString& className, const ActivityStamp* stamp = nullptr);
    // Saves from now on register a name the register does not know yet, in
    // the save's own transaction, before the receipt pays (the counter's way).
    void setRegistersNewChildren(bool registers) { m_registersNewChildren = registers; }
    // The desk's key (savekeys::make) of the next new receipt, reversal or
    // void: saved with it, so that a save whose commit got no answer is
    // reported as it ended (Saved, with the number taken, or Failed) and a
    // retry with the same key saves nothing twice. Failed with unknown set
    // when the server could not be asked: keep the key for the retry.
    void setSaveKey(const QString& key) { m_saveKey = key; }
    // The form of the capital amount a reversal writes.
    void setCapitalStyle(CapitalStyle style) { m_capitalStyle = style; }

    ActionErrors& errors() { return m_errors; }
    // The office's six fee titles, for the activity log's lines of a change.
    void setFeeTitles(const QStringList& titles) { m_feeTitles = titles; }

private:
    // A database step that failed: kept for the action's log entry, and returned.
    Status failed(const QString& message);

    QSqlDatabase m_db;
    QStringList m_feeTitles;
    bool m_registersNewChildren = false;
    QString m_saveKey;
    CapitalStyle m_capitalStyle = CapitalStyle::Classic;
    ActionErrors m_errors;
};

} // namespace shouju
