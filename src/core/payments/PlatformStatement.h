#pragma once

#include "core/text/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace shouju {

// One payment (or refund) of a payment platform's statement.
struct PlatformLine
{
    int row = 0;         // the line of the file it came from, from 1
    QDateTime time;      // when it was paid or refunded
    QString txnNo;       // the platform's transaction number (交易单号)
    QString merchantNo;  // the office's order number, when the platform has one
    Money amount;        // what came in; below zero for money that went back
    bool refund = false;
    QString refundOf;    // for a refund: the transaction number of the payment it gives back, when known
    QString counterpart; // who paid: the payer's account or name
    QString text;        // the words that may name the child: goods, notes, the attached data
};

// A payment platform's statement file, read whole.
struct PlatformStatement
{
    QString source; // 微信, 支付宝 or the bank's name as the clerk set it up
    QString method; // the payment method its receipts take: 微信, 支付宝, 银行转账
    std::vector<PlatformLine> lines;
    Money total() const;
};

// How a bank's statement is read: for each of its fields, the heading of the
// column that holds it. Kept per bank in the settings' [银行对账] as
// "日期=交易日期;金额=贷方发生额;对方=对方户名;摘要=摘要;流水号=交易流水号".
struct BankColumns
{
    QString date;
    QString amount;
    QString counterpart;
    QString memo;
    QString txnNo;
    QString text() const;
    static std::optional<BankColumns> fromText(const QString& text, QString* why);
};

// Reads a statement: WeChat Pay's merchant bill (CSV, every field after a
// backtick, a summary after the details) and Alipay's business detail (CSV
// in GBK between lines of "#") are recognised by their headings; any other
// file is a bank's, read through columns (refused when none are given). A
// summary that disagrees with the details, a line whose amount or time does
// not read, or a file that is none of these stops the reading with the
// reason: nothing of a file is taken unless all of it is.
std::optional<PlatformStatement> readPlatformStatement(const QByteArray& bytes, const std::optional<BankColumns>& bank,
                                                       const QString& bankName, QString* why);

// The fields of a CSV text (quotes as Excel writes them), one list per line.
std::vector<QStringList> csvRows(const QString& text);
// A file's text: UTF-8 (a byte-order mark dropped) when it is valid UTF-8, else GBK.
QString statementText(const QByteArray& bytes);

} // namespace shouju
