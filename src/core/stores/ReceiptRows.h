#pragma once

// What the receipt store's files share: the editor's columns and values, the
// log's words for a receipt, the numbering, the day's check before a write,
// what a receipt that stops counting gives back, and the save keys. Only for
// the receipt store.

#include "core/stores/ActivityLog.h"
#include "core/stores/Numbering.h"
#include "core/stores/RowWriter.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace shouju {

struct ReceiptRecord;

namespace receiptrows {

// The values of the columns the editor writes, in the description's order:
// every value trimmed, a blank fee as 0.
QVariantList editorValues(const ReceiptRecord& r);
const QStringList& editorColumns();
// Where the receipt number stands among the editor's columns.
int numberColumn();
// Every receipt number ever saved stays taken; an open receipt book's numbers come first.
Numbering receiptNumbering(const QSqlDatabase& db);

// A receipt as the log describes it: its number, name and total.
QString describeReceipt(const ReceiptRecord& r);
// The same from the values the editor writes.
QString describeWritten(const QStringList& values);
ActivityNote receiptNote(const ActivityStamp* stamp, const QStringList& officeTitles);

// A new receipt is the till's of the user who saves it; a change keeps the
// first saver. Why the write may not be made (its day closed), or an empty text.
QString dayCheckedWrite(const QSqlDatabase& db, qint64 id, QVariantList& values, const ActivityStamp* stamp);
// In the caller's transaction, for a receipt that stops counting (voided, or
// reversed): what it paid goes back, a meal refund it paid out returns to its
// month's settlement, and the child's credit pays the bills it leaves open.
QString takeBack(const QSqlDatabase& db, qint64 id, const ReceiptRecord& record, const ActivityStamp& stamp);

// A new row's save also records the desk's key, in its transaction.
AfterWrite keyed(const QSqlDatabase& db, const QString& key, const AfterWrite& then);
// A save that may have been committed (its commit got no answer, or a retry
// found its key taken) is reported as it ended, asked by its key.
SaveOutcome settled(const QSqlDatabase& db, const QString& key, SaveOutcome outcome, QString* number);

} // namespace receiptrows

} // namespace shouju
