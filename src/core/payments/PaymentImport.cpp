/*
 * Reads statement files from disk, stores their lines in PlatformLines, turns the clerk's
 * confirmed matches into receipts, and sets each payment method's day against the imported lines
 * for the day close. readStatementFile loads the bytes and, when a bank is named, that bank's
 * column setting, then hands both to readPlatformStatement. recordStatement and platformDay share
 * the PlatformLines table: the first writes Source, Method, TxnNo, PaidAt, Day and Amount, and the
 * second reads them back by Day and compares their TxnNo with the numbers on DanBiao receipts.
 * matchForChild reruns matchPayments on a one-line statement, and savePaymentReceipts writes each
 * confirmed match through its own ReceiptStore.
 */
#include "core/payments/PaymentImport.h"

#include "core/base/IniFile.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/stores/ReceiptStore.h"
#include "core/stores/SaveKeys.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QVariant>

namespace shouju {

namespace {

// PaidAt is written with this format in recordStatement and parsed back with it in platformDay, so
// both must keep the same text.
constexpr char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

} // namespace

QStringList bankSources(const QString& settingsPath)
{
    // Each key of the bank-statements section is one bank; its value is the column text that
    // readStatementFile passes to BankColumns::fromText.
    return IniFile(settingsPath).keys(setting::kBankStatements);
}

std::optional<PlatformStatement> readStatementFile(const QString& path, const QString& settingsPath,
                                                   const QString& bankName, QString* why)
{
    // 64 << 20 bytes, that is 64 MiB; it is checked against the file's size before anything is
    // read.
    constexpr qint64 kMostBytes = 64LL << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("打不开 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMostBytes) {
        *why = QStringLiteral("%1 超过 64 MB，不像是对账单。").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    std::optional<BankColumns> bank;
    const QString name = bankName.trimmed();
    // A blank bank name leaves bank unset, so only a WeChat or Alipay layout can be read from the
    // file.
    if (!name.isEmpty()) {
        bank = BankColumns::fromText(ReadSetting(setting::kBankStatements, name, settingsPath), why);
        if (!bank) {
            *why = QStringLiteral("%1：%2").arg(name, *why);
            return std::nullopt;
        }
    }
    return readPlatformStatement(bytes, bank, name, why);
}

// Every failure returns before commit(), so nothing is committed unless all the inserts and the
// log line succeed.
Status recordStatement(const QSqlDatabase& db, const PlatformStatement& statement, const ActivityStamp& stamp,
                       int* added)
{
    *added = 0;
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    Statement query(db);
    // The transaction numbers already stored for this source. A line whose number is among them is
    // skipped, so importing the same file twice adds nothing the second time.
    query.prepare(QStringLiteral("select TxnNo from PlatformLines where Source=?"));
    query.addBindValue(statement.source);
    if (!query.exec())
        return Status::failure(ErrDatabase, query.lastError().text());
    // Each number is added to kept as it is inserted, so a number repeated within one statement is
    // inserted only once. For example, with lines A, B and A, where A was stored before, only B
    // goes in and *added ends at 1.
    QSet<QString> kept;
    while (query.next())
        kept.insert(query.value(0).toString());
    query.finish();
    // One prepared insert is reused for every line, with its eleven values bound by position in
    // the order of the column list.
    query.prepare(QStringLiteral("insert into PlatformLines (Source, Method, TxnNo, PaidAt, Day, Amount, Counterpart, "
                                 "Memo, RefundOf, ImportedAt, ImportedBy) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    Money sum;
    for (const PlatformLine& line : statement.lines) {
        if (kept.contains(line.txnNo))
            continue;
        kept.insert(line.txnNo);
        // Day is the ISO date of the payment time, which is the text platformDay selects by;
        // Amount goes in as toText and is read back with fromDecimalText.
        for (const QVariant& v :
             QVariantList{QVariant(statement.source), statement.method, line.txnNo, line.time.toString(QLatin1StringView(kTimeFormat)),
                          line.time.date().toString(Qt::ISODate), line.amount.toText(), line.counterpart, line.text, line.refundOf,
                          stamp.when, stamp.user})
            query.addBindValue(v);
        if (!query.exec())
            return Status::failure(ErrDatabase, query.lastError().text());
        ++*added;
        sum += line.amount;
    }
    QString error;
    // The log line gives the source, the number of lines in the whole statement, and the count and
    // sum of only the lines that were new.
    if (!appendActivity(db, stamp,
                        {QStringLiteral("导入对账单"), 0,
                         QStringLiteral("%1 %2 笔（新 %3 笔，%4 元）")
                             .arg(statement.source)
                             .arg(statement.lines.size())
                             .arg(*added)
                             .arg(sum.toFixedText())},
                        &error))
        return Status::failure(ErrDatabase, error);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

// The full matcher runs with chosenChild on a statement holding just this line, so the fees are
// spread again over that child's open bills. A line taken as imported or as a refund, or an id not
// in the register, comes back with a different or zero childId and ends in the same error.
std::optional<PaymentMatch> matchForChild(const QSqlDatabase& db, const PaymentMatch& match, qint64 childId,
                                          QString* error)
{
    PlatformStatement one;
    one.lines = {match.line};
    const auto matched = matchPayments(db, one, error, childId);
    if (!matched)
        return std::nullopt;
    if (matched->empty() || matched->front().childId != childId) {
        *error = QStringLiteral("登记表中没有这个幼儿。");
        return std::nullopt;
    }
    return matched->front();
}

// Each match is handled on its own: a refusal is recorded in its PaymentSaved and the loop goes
// on. The result has one entry per confirmed match, in the same order.
std::vector<PaymentSaved> savePaymentReceipts(const QSqlDatabase& db, const PlatformStatement& statement,
                                              const std::vector<PaymentMatch>& confirmed,
                                              const PaymentReceiptStyle& style, const ActivityStamp& stamp)
{
    std::vector<PaymentSaved> saved;
    for (const PaymentMatch& m : confirmed) {
        PaymentSaved result;
        result.row = m.line.row;
        // A match with no child, an amount of zero or less, or a refund is refused here without
        // touching the store.
        if (m.childId == 0 || m.line.amount <= Money{} || m.line.refund) {
            result.outcome = SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("这一笔没有选定幼儿，不能开收据。"), true};
            saved.push_back(result);
            continue;
        }
        // A new store with a fresh save key is made for each receipt. The receipt's number comes
        // from that store's NextDanHao before the write.
        ReceiptStore store(db);
        store.setSaveKey(savekeys::make());
        store.setCapitalStyle(style.capital);
        store.setFeeTitles(style.feeTitles);
        ReceiptRecord r;
        r.DanHao = store.NextDanHao();
        r.DanDate = m.line.time.date().toString(Qt::ISODate);
        r.XinName = m.childName;
        r.BanJi = m.className;
        r.XieHao = m.number;
        // A fee column that pays nothing is left empty rather than written as a zero amount.
        for (std::size_t c = 0; c < r.fei.size(); ++c)
            r.fei[c] = m.fees[c] == Money{} ? QString() : m.fees[c].toText();
        r.zongE = m.line.amount.toText();
        r.DXzongE = CapitalAmount(m.line.amount, style.capital);
        // The memo is the source and the line's text joined by a blank, trimmed, and cut to 60
        // characters.
        r.BeiZhu = (statement.source + u' ' + m.line.text).trimmed().left(60);
        r.ShouKuanRen = stamp.user;
        r.PayMethod = statement.method;
        r.TxnNo = m.line.txnNo;
        // writeNewProposed gives the outcome and fills result.number.
        result.outcome = store.writeNewProposed(r, &stamp, &result.number);
        saved.push_back(result);
    }
    return saved;
}

std::optional<std::vector<PlatformMethodDay>> platformDay(const QSqlDatabase& db, const DayFigures& figures,
                                                          QString* error)
{
    Statement query(db);
    QStringList methods;
    // The methods come from the lines imported on any day and are sorted. When nothing has ever
    // been imported, the result is empty.
    if (!query.exec(QStringLiteral("select distinct Method from PlatformLines"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        methods << query.value(0).toString();
    query.finish();
    std::vector<PlatformMethodDay> days;
    if (methods.isEmpty())
        return days;
    methods.sort();
    // Numbers the receipts in force carry, whatever their day: a payment late at night may be written the next morning.
    QSet<QString> carried;
    // The left join keeps receipts that have no ReceiptState row. Those count as in force, as do
    // receipts whose VoidedAt is null.
    if (!query.exec(QStringLiteral("select r.TxnNo from DanBiao r left join ReceiptState s on s.DanBiaoID=r.DanBiaoID "
                                   "where r.TxnNo is not null and r.TxnNo<>'' and s.VoidedAt is null"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        carried.insert(query.value(0).toString());
    query.finish();
    QHash<QString, std::vector<PlatformLine>> lines;
    QSet<QString> listed;
    // This reads only the chosen day's lines, grouped by method, in order of payment time and then
    // LineID.
    query.prepare(QStringLiteral("select Method, TxnNo, PaidAt, Amount, Counterpart, Memo from PlatformLines where "
                                 "Day=? order by PaidAt, LineID"));
    query.addBindValue(figures.day.toString(Qt::ISODate));
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next()) {
        PlatformLine line;
        line.txnNo = query.value(1).toString();
        line.time = QDateTime::fromString(query.value(2).toString(), QLatin1StringView(kTimeFormat));
        // An amount text that does not parse counts as zero. A negative amount marks the line as a
        // refund.
        line.amount = Money::fromDecimalText(query.value(3).toString()).value_or(Money{});
        line.refund = line.amount < Money{};
        line.counterpart = query.value(4).toString();
        line.text = query.value(5).toString();
        lines[query.value(0).toString()].push_back(line);
    }
    query.finish();
    // Every transaction number imported on any day, so a receipt whose payment was imported under
    // another day is not reported as lacking a line.
    if (!query.exec(QStringLiteral("select TxnNo from PlatformLines"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        listed.insert(query.value(0).toString());
    for (const QString& method : methods) {
        PlatformMethodDay day;
        day.method = method;
        // This takes the day figures' total for the method; when a name appears twice, the later
        // entry wins.
        for (const auto& [name, total] : figures.methods)
            if (name == method)
                day.receipts = total;
        for (const PlatformLine& line : lines.value(method)) {
            day.platform += line.amount;
            if (!carried.contains(line.txnNo))
                day.linesWithoutReceipt.push_back(line);
        }
        // Voided receipts, reversals and reversed receipts are left out. A receipt with no
        // transaction number always counts as having no line.
        for (const DayReceipt& r : figures.receipts)
            if (r.method == method && !r.voided && !r.reversal && !r.reversed &&
                (r.txnNo.isEmpty() || !listed.contains(r.txnNo)))
                day.receiptsWithoutLine.push_back(r);
        // A method is reported only when the day has lines for it, a nonzero receipts total, or
        // receipts without a line. For example, a method imported only on other days, with nothing
        // on this day, is left out.
        if (!lines.value(method).empty() || day.receipts != Money{} || !day.receiptsWithoutLine.empty())
            days.push_back(std::move(day));
    }
    return days;
}

} // namespace shouju
