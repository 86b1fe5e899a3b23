#pragma once

#include "core/base/Result.h"
#include "core/payments/PaymentMatch.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/DayCloses.h"
#include "core/text/CapitalAmount.h"

#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// The banks whose columns the settings' [银行对账] keep.
QStringList bankSources(const QString& settingsPath);
// Reads a statement file (64 MiB at most); bankName names the bank whose
// columns the settings keep, for a file that is no platform's own.
std::optional<PlatformStatement> readStatementFile(const QString& path, const QString& settingsPath,
                                                   const QString& bankName, QString* why);

// The statement's lines kept for the day close's comparison, those kept
// before left as they are, with a log line (导入对账单), in one transaction;
// *added is how many were new.
Status recordStatement(const QSqlDatabase& db, const PlatformStatement& statement, const ActivityStamp& stamp,
                       int* added);

// A line taken for the child the clerk chose (among a question's candidates,
// or any child): that child's open bills and the fees its amount pays.
std::optional<PaymentMatch> matchForChild(const QSqlDatabase& db, const PaymentMatch& match, qint64 childId,
                                          QString* error);

// How confirmed receipts are written.
struct PaymentReceiptStyle
{
    CapitalStyle capital = CapitalStyle::Classic;
    QStringList feeTitles;
};

struct PaymentSaved
{
    int row = 0;         // the statement's line
    SaveOutcome outcome; // Saved with the receipt's key, or why not
    QString number;      // the receipt's number
};

// A receipt for each confirmed line (a child chosen, the amount above zero)
// through the ordinary save of a new receipt: numbered, paying the child's
// bills, logged, dated the payment's day, paid by the statement's method,
// carrying the line's transaction number. Each is its own save: a line of a
// closed day, or one whose number a receipt holds already, is refused with
// the reason and the others go on.
std::vector<PaymentSaved> savePaymentReceipts(const QSqlDatabase& db, const PlatformStatement& statement,
                                              const std::vector<PaymentMatch>& confirmed,
                                              const PaymentReceiptStyle& style, const ActivityStamp& stamp);

// A payment method's day beside its platform's statement.
struct PlatformMethodDay
{
    QString method;
    Money receipts;  // the day's receipts in force paid this way
    Money platform;  // the statements' lines of the day
    std::vector<PlatformLine> linesWithoutReceipt;
    std::vector<DayReceipt> receiptsWithoutLine;
    Money difference() const { return receipts - platform; }
};

// For each method a statement was imported for (微信, 支付宝, 银行转账) and the
// day's receipts or lines use: the two totals, the lines no receipt in force
// carries, and the day's receipts of that method whose transaction number no
// line carries.
std::optional<std::vector<PlatformMethodDay>> platformDay(const QSqlDatabase& db, const DayFigures& figures,
                                                          QString* error);

} // namespace shouju
