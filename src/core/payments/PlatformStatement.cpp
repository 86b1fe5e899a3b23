/*
 * Turns a statement file's bytes into a PlatformStatement of lines, each with a time, amount,
 * transaction number, payer and memo. readPlatformStatement chooses the path. A zip holding a
 * workbook is read from its first sheet's rows, and another zip from its Alipay details .csv.
 * Other bytes are decoded by statementText; text holding 支付宝交易号 goes to readAlipay. Any other text
 * is split by csvRows and goes to readWeChat when a row is headed 微信订单号, and otherwise to readBank
 * with the configured columns. The WeChat and Alipay readers check the details against the file's
 * own totals, and every reader refuses the whole file on an unreadable line or one without a
 * transaction number. Readers report through why and return false; a statement is returned only
 * when reading succeeded.
 */
#include "core/payments/PlatformStatement.h"

#include "core/payments/ArchiveFile.h"
#include "core/text/Gbk.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <functional>

namespace shouju {

namespace {

// These names become the statement's source and method, which recordStatement stores and
// platformDay groups by.
const QString kWeChat = QStringLiteral("微信");
const QString kAlipay = QStringLiteral("支付宝");
const QString kBankTransfer = QStringLiteral("银行转账");

// A cell as the platforms write it: WeChat puts a backtick before every
// field (so that a spreadsheet keeps long numbers as text), Alipay pads with
// tabs and blanks.
QString cellText(QString cell)
{
    // The cell is trimmed once before the backtick is dropped and once after, so padding on either
    // side goes. For example, " `4200001 " becomes "4200001".
    cell = cell.trimmed();
    if (cell.startsWith(u'`'))
        cell.remove(0, 1);
    return cell.trimmed();
}

std::optional<Money> amountOf(QString text)
{
    text = cellText(text);
    // Thousands commas, both forms of the yuan sign and blanks are removed, so "¥1,234.50" reads
    // as 1234.50. Empty text reads as zero, so a blank refund cell counts as no refund; text that
    // still does not parse gives nullopt.
    text.remove(u',').remove(u'¥').remove(u'￥').remove(u' ');
    if (text.isEmpty())
        return Money{};
    return Money::fromDecimalText(text);
}

std::optional<QDateTime> timeOf(const QString& cell)
{
    const QString text = cellText(cell);
    // The formats are tried in order, and the first that gives a valid time wins.
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy/M/d H:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
          QStringLiteral("yyyy/M/d H:mm"), QStringLiteral("yyyyMMdd HH:mm:ss"), QStringLiteral("yyyyMMddHHmmss")}) {
        const QDateTime time = QDateTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    // A workbook's date cell holds days since 1899-12-30, the time of day as the fraction.
    static const QRegularExpression serial(QStringLiteral(R"(^(\d{5})(\.\d+)?$)"));
    if (const auto m = serial.match(text); m.hasMatch()) {
        const QDate day = QDate(1899, 12, 30).addDays(m.captured(1).toLongLong());
        // The fraction is turned into seconds of a day and rounded. The cap at 86399 keeps a
        // fraction that rounds to a full day on the same date. For example, 45292.5 is noon of day
        // 45292.
        const int seconds = m.captured(2).isEmpty() ? 0 : int(std::lround(("0" + m.captured(2)).toDouble() * 86400));
        return QDateTime(day, QTime(0, 0)).addSecs(std::min(seconds, 86399));
    }
    // An eight-digit cell is taken as a day at midnight; the serial pattern above only takes five
    // digits, so the two cannot overlap.
    if (const QDate day = QDate::fromString(text, QStringLiteral("yyyyMMdd")); day.isValid())
        return QDateTime(day, QTime(0, 0));
    // A day written with -, / or . separators, or with 年, 月 and 日. A day that is not valid, such
    // as month 13, falls through to nullopt.
    static const QRegularExpression dayOnly(QStringLiteral(R"(^(\d{4})[-/.年](\d{1,2})[-/.月](\d{1,2})日?$)"));
    if (const auto m = dayOnly.match(text); m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    return std::nullopt;
}

// The headings of a row, each to its column.
QMap<QString, int> headingsOf(const QStringList& row)
{
    // QMap::insert replaces an existing key, so when a heading appears twice the last column with
    // it wins.
    QMap<QString, int> headings;
    for (int c = 0; c < row.size(); ++c)
        headings.insert(cellText(row[c]), c);
    return headings;
}

// Reads the cells of one line by heading; a missing heading reads as empty.
struct Line
{
    // Line holds references, so it must not outlive the row or the headings it reads.
    const QStringList& cells;
    const QMap<QString, int>& headings;
    QString operator[](const QString& heading) const
    {
        const int c = headings.value(heading, -1);
        // A row shorter than the heading row reads its missing cells as empty, not as an error.
        return c >= 0 && c < cells.size() ? cellText(cells[c]) : QString();
    }
};

// Returns the index of the first row whose headings satisfy heads, or -1 when none does.
int findRow(const std::vector<QStringList>& rows, const std::function<bool(const QMap<QString, int>&)>& heads)
{
    for (int r = 0; r < int(rows.size()); ++r)
        if (heads(headingsOf(rows[std::size_t(r)])))
            return r;
    return -1;
}

// It sets why and returns false, so a reader can refuse with a single return.
bool fail(QString* why, const QString& text)
{
    *why = text;
    return false;
}

QString mismatch(const QString& what, const QString& summary, const QString& details)
{
    return QStringLiteral("汇总行的%1是 %2，明细合计却是 %3：文件可能被改过或不完整，没有导入。").arg(what, summary, details);
}

// head is the heading row. The details run until a row whose first cell is 总交易单数, which heads the
// summary row that follows it.
bool readWeChat(const std::vector<QStringList>& rows, int head, PlatformStatement* statement, QString* why)
{
    const QMap<QString, int> headings = headingsOf(rows[std::size_t(head)]);
    for (const QString& needed : {QStringLiteral("交易时间"), QStringLiteral("微信订单号"), QStringLiteral("交易状态"),
                                  QStringLiteral("应结订单金额"), QStringLiteral("退款金额")})
        if (!headings.contains(needed))
            return fail(why, QStringLiteral("微信账单缺少“%1”列。").arg(needed));
    Money settled;
    Money refunded;
    qint64 count = 0;
    int r = head + 1;
    for (; r < int(rows.size()); ++r) {
        const QStringList& cells = rows[std::size_t(r)];
        if (cellText(cells.value(0)) == QStringLiteral("总交易单数"))
            break;
        // A blank line arrives from csvRows as a single empty cell and is skipped.
        if (cells.size() == 1 && cellText(cells[0]).isEmpty())
            continue;
        const Line line{cells, headings};
        // r counts from zero, so the message gives the row as the clerk sees it, counted from one.
        const int row = r + 1;
        const auto time = timeOf(line[QStringLiteral("交易时间")]);
        const auto amount = amountOf(line[QStringLiteral("应结订单金额")]);
        const auto refund = amountOf(line[QStringLiteral("退款金额")]);
        if (!time || !amount || !refund)
            return fail(why, QStringLiteral("微信账单第 %1 行的时间或金额读不出来。").arg(row));
        const QString state = line[QStringLiteral("交易状态")];
        PlatformLine p;
        p.row = row;
        p.time = *time;
        p.merchantNo = line[QStringLiteral("商户订单号")];
        p.counterpart = line[QStringLiteral("用户标识")];
        p.text = QStringList{line[QStringLiteral("商品名称")], line[QStringLiteral("商户数据包")]}.join(u' ').trimmed();
        // A SUCCESS line is the settled amount under its order number. A REFUND line is the
        // negative of its refund cell, numbered by its refund number or by the order number plus
        // -退款, with refundOf set to the order number. Any other state refuses the file.
        if (state == QStringLiteral("SUCCESS")) {
            p.txnNo = line[QStringLiteral("微信订单号")];
            p.amount = *amount;
        } else if (state == QStringLiteral("REFUND")) {
            p.refund = true;
            p.refundOf = line[QStringLiteral("微信订单号")];
            p.txnNo = line[QStringLiteral("微信退款单号")].isEmpty() ? p.refundOf + QStringLiteral("-退款")
                                                                    : line[QStringLiteral("微信退款单号")];
            p.amount = Money{} - *refund;
        } else {
            return fail(why, QStringLiteral("微信账单第 %1 行的交易状态“%2”不认识。").arg(row).arg(state));
        }
        if (p.txnNo.isEmpty())
            return fail(why, QStringLiteral("微信账单第 %1 行没有微信订单号。").arg(row));
        // The settled and refund cells are added for every line whatever its state, to be set
        // against the summary's 应结订单总金额 and 退款总金额.
        settled += *amount;
        refunded += *refund;
        ++count;
        statement->lines.push_back(std::move(p));
    }
    // A summary heading row and a value row after it are both required. A loop that ends without
    // finding 总交易单数 leaves r at rows.size() and fails here too.
    if (r + 1 >= int(rows.size()))
        return fail(why, QStringLiteral("微信账单没有汇总行（总交易单数…）：文件可能不完整，没有导入。"));
    const QMap<QString, int> sumHeads = headingsOf(rows[std::size_t(r)]);
    const Line summary{rows[std::size_t(r + 1)], sumHeads};
    bool isNumber = false;
    const qint64 summaryCount = summary[QStringLiteral("总交易单数")].toLongLong(&isNumber);
    const auto summarySettled = amountOf(summary[QStringLiteral("应结订单总金额")]);
    const auto summaryRefunded = amountOf(summary[QStringLiteral("退款总金额")]);
    if (!isNumber || !summarySettled || !summaryRefunded)
        return fail(why, QStringLiteral("微信账单的汇总行读不出来。"));
    // The count and both totals must match exactly, or the whole file is refused.
    if (summaryCount != count)
        return fail(why, mismatch(QStringLiteral("交易单数"), QString::number(summaryCount), QString::number(count)));
    if (*summarySettled != settled)
        return fail(why, mismatch(QStringLiteral("应结订单总金额"), summarySettled->toFixedText(), settled.toFixedText()));
    if (*summaryRefunded != refunded)
        return fail(why, mismatch(QStringLiteral("退款总金额"), summaryRefunded->toFixedText(), refunded.toFixedText()));
    statement->source = kWeChat;
    statement->method = kWeChat;
    return true;
}

bool readAlipay(const QString& text, PlatformStatement* statement, QString* why)
{
    // The table lies between comment lines; the totals are among those after it.
    QStringList table;
    QStringList notes;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        (line.startsWith(u'#') ? notes : table) << line;
    const std::vector<QStringList> rows = csvRows(table.join(u'\n'));
    const int head = findRow(rows, [](const auto& h) { return h.contains(QStringLiteral("支付宝交易号")); });
    if (head < 0)
        return fail(why, QStringLiteral("支付宝账单没有表头。"));
    const QMap<QString, int> headings = headingsOf(rows[std::size_t(head)]);
    const QString received = QStringLiteral("商家实收（元）");
    for (const QString& needed :
         {QStringLiteral("业务类型"), QStringLiteral("完成时间"), received, QStringLiteral("商品名称")})
        if (!headings.contains(needed))
            return fail(why, QStringLiteral("支付宝账单缺少“%1”列。").arg(needed));
    Money trades;
    Money refunds;
    qint64 tradeCount = 0;
    qint64 refundCount = 0;
    // Unlike the WeChat details, there is no end marker: every row after the heading counts,
    // except a blank line.
    for (int r = head + 1; r < int(rows.size()); ++r) {
        const QStringList& cells = rows[std::size_t(r)];
        if (cells.size() == 1 && cellText(cells[0]).isEmpty())
            continue;
        const Line line{cells, headings};
        const int row = r + 1;
        const auto time = timeOf(line[QStringLiteral("完成时间")]);
        const auto amount = amountOf(line[received]);
        if (!time || !amount)
            return fail(why, QStringLiteral("支付宝账单明细第 %1 行的时间或金额读不出来。").arg(row));
        PlatformLine p;
        p.row = row;
        p.time = *time;
        p.merchantNo = line[QStringLiteral("商户订单号")];
        p.counterpart = line[QStringLiteral("对方账户")];
        p.text = QStringList{line[QStringLiteral("商品名称")], line[QStringLiteral("备注")]}.join(u' ').trimmed();
        const QString kind = line[QStringLiteral("业务类型")];
        const QString number = line[QStringLiteral("支付宝交易号")];
        // Only the business types 交易 and 退款 are taken; any other type refuses the file. A refund
        // is numbered by its batch number, or by the trade number plus -退款.
        if (kind == QStringLiteral("交易")) {
            p.txnNo = number;
            p.amount = *amount;
            trades += *amount;
            ++tradeCount;
        } else if (kind == QStringLiteral("退款")) {
            p.refund = true;
            p.refundOf = number;
            const QString batch = line[QStringLiteral("退款批次号/请求号")];
            p.txnNo = batch.isEmpty() ? number + QStringLiteral("-退款") : batch;
            // The file writes a refund below zero; one written above zero still went out.
            p.amount = *amount > Money{} ? Money{} - *amount : *amount;
            refunds += p.amount;
            ++refundCount;
        } else {
            return fail(why, QStringLiteral("支付宝账单明细第 %1 行的业务类型“%2”不认识。").arg(row).arg(kind));
        }
        if (number.isEmpty())
            return fail(why, QStringLiteral("支付宝账单明细第 %1 行没有支付宝交易号。").arg(row));
        statement->lines.push_back(std::move(p));
    }
    // This matches notes such as "#交易合计：3笔，商家实收共计：150.00元", with ASCII or full-width colons and
    // commas. Notes that do not match are ignored.
    static const QRegularExpression total(QStringLiteral(R"(#\s*(交易|退款)合计[:：]\s*(\d+)\s*笔[,，]\s*商家实收共计[:：]\s*(-?[\d,.]+)\s*元)"));
    bool tradesSummed = false;
    for (const QString& note : notes) {
        const auto m = total.match(note);
        if (!m.hasMatch())
            continue;
        const bool refund = m.captured(1) == QStringLiteral("退款");
        const qint64 count = m.captured(2).toLongLong();
        const auto sum = amountOf(m.captured(3));
        const qint64 detailCount = refund ? refundCount : tradeCount;
        const Money detail = refund ? refunds : trades;
        // An unparsable sum, a wrong count or a wrong amount refuses the whole file.
        if (!sum)
            return fail(why, QStringLiteral("支付宝账单的合计行读不出来：") + note);
        if (count != detailCount)
            return fail(why, mismatch(m.captured(1) + QStringLiteral("笔数"), QString::number(count),
                                      QString::number(detailCount)));
        // A refund total may be written with or without its sign.
        if (*sum != detail && !(refund && Money{} - *sum == detail))
            return fail(why, mismatch(m.captured(1) + QStringLiteral("的商家实收"), sum->toFixedText(),
                                      detail.toFixedText()));
        tradesSummed = tradesSummed || !refund;
    }
    // A trade total is required, but a refund total is optional; without one, the refunds go
    // unchecked.
    if (!tradesSummed)
        return fail(why, QStringLiteral("支付宝账单没有“#交易合计”行：文件可能不完整，没有导入。"));
    statement->source = kAlipay;
    statement->method = kAlipay;
    return true;
}

bool readBank(const std::vector<QStringList>& rows, const BankColumns& columns, const QString& name,
              PlatformStatement* statement, QString* why)
{
    // The heading row is the first row that holds both the configured date heading and the amount
    // heading.
    const int head = findRow(rows, [&columns](const auto& h) {
        return h.contains(columns.date) && h.contains(columns.amount);
    });
    if (head < 0)
        return fail(why, QStringLiteral("在文件中没有找到“%1”和“%2”两列的表头：请检查这家银行的列设置。")
                             .arg(columns.date, columns.amount));
    const QMap<QString, int> headings = headingsOf(rows[std::size_t(head)]);
    for (int r = head + 1; r < int(rows.size()); ++r) {
        const QStringList& cells = rows[std::size_t(r)];
        const Line line{cells, headings};
        // A row whose cells are all empty is skipped, however many cells it has.
        if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return cellText(c).isEmpty(); }))
            continue;
        const int row = r + 1;
        const auto time = timeOf(line[columns.date]);
        // A bank closes its table with a line of totals: the end of the details.
        if (!time && cells.join(QString()).contains(QStringLiteral("合计")))
            break;
        const auto amount = amountOf(line[columns.amount]);
        if (!time || !amount)
            return fail(why, QStringLiteral("第 %1 行的日期或金额读不出来。").arg(row));
        if (*amount == Money{})
            continue; // a line of the other side (a payment out in its own column)
        PlatformLine p;
        p.row = row;
        p.time = *time;
        p.amount = *amount;
        // A negative amount is taken as a refund, and its refundOf stays empty.
        p.refund = *amount < Money{};
        p.counterpart = columns.counterpart.isEmpty() ? QString() : line[columns.counterpart];
        p.text = columns.memo.isEmpty() ? QString() : line[columns.memo];
        // fromText already requires a transaction-number column, but an empty cell in that column
        // still refuses the whole file.
        p.txnNo = columns.txnNo.isEmpty() ? QString() : line[columns.txnNo];
        if (p.txnNo.isEmpty())
            return fail(why, QStringLiteral("第 %1 行没有流水号：每一笔都要有流水号，才不会重复导入。").arg(row));
        statement->lines.push_back(std::move(p));
    }
    statement->source = name;
    statement->method = kBankTransfer;
    return true;
}

} // namespace

// Refund lines are negative, so they reduce this sum.
Money PlatformStatement::total() const
{
    Money sum;
    for (const PlatformLine& line : lines)
        sum += line.amount;
    return sum;
}

// Writes the form fromText reads. For example, the date 交易日期, the amount 收入 and the number 流水号
// give "日期=交易日期;金额=收入;流水号=流水号". Empty headings are left out.
QString BankColumns::text() const
{
    QStringList parts;
    for (const auto& [field, heading] :
         {std::pair{QStringLiteral("日期"), date}, std::pair{QStringLiteral("金额"), amount},
          std::pair{QStringLiteral("对方"), counterpart}, std::pair{QStringLiteral("摘要"), memo},
          std::pair{QStringLiteral("流水号"), txnNo}})
        if (!heading.isEmpty())
            parts << field + u'=' + heading;
    return parts.join(u';');
}

std::optional<BankColumns> BankColumns::fromText(const QString& text, QString* why)
{
    BankColumns columns;
    // The field is the text before the first =, and the heading is everything after it. Empty
    // parts are skipped, and a field given twice keeps its later heading.
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString field = part.section(u'=', 0, 0).trimmed();
        const QString heading = part.section(u'=', 1).trimmed();
        QString* target = field == QStringLiteral("日期")     ? &columns.date
                          : field == QStringLiteral("金额")   ? &columns.amount
                          : field == QStringLiteral("对方")   ? &columns.counterpart
                          : field == QStringLiteral("摘要")   ? &columns.memo
                          : field == QStringLiteral("流水号") ? &columns.txnNo
                                                              : nullptr;
        if (!target) {
            *why = QStringLiteral("银行的列设置“%1”不认识（可用 日期、金额、对方、摘要、流水号）。").arg(field);
            return std::nullopt;
        }
        *target = heading;
    }
    // The date, amount and transaction-number columns are required; the payer and memo columns are
    // optional.
    if (columns.date.isEmpty() || columns.amount.isEmpty() || columns.txnNo.isEmpty()) {
        *why = QStringLiteral("银行的列设置至少要有 日期、金额 和 流水号。");
        return std::nullopt;
    }
    return columns;
}

QString statementText(const QByteArray& bytes)
{
    // Three leading bytes are stripped before decoding. If the strict UTF-8 decode reports any
    // error, the same bytes are read through fromGbk instead.
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(view);
    return utf8.hasError() ? fromGbk(view) : text;
}

// A quote opens a quoted field only at the start of a field, and any blanks before it are dropped.
// Inside quotes, a doubled quote is one quote, and commas and line breaks stay in the field. CR LF
// counts as one line break.
std::vector<QStringList> csvRows(const QString& text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // any lets a last line with no line break still become a row. A file that ends with a line
    // break adds no empty row, so "a,b\n" and "a,b" both give the single row {a, b}.
    bool any = false; // the line has begun
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            // A lone CR also ends a line. An empty line gives a row of one empty cell, which the
            // readers skip.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

namespace {

bool readRows(const std::vector<QStringList>& rows, const std::optional<BankColumns>& bank, const QString& bankName,
              PlatformStatement* statement, QString* why)
{
    // A WeChat heading row wins even when a bank is configured. Without one, the bank's columns
    // are tried, and without a bank the file is refused.
    const int weChat = findRow(rows, [](const auto& h) { return h.contains(QStringLiteral("微信订单号")); });
    if (weChat >= 0)
        return readWeChat(rows, weChat, statement, why);
    if (bank)
        return readBank(rows, *bank, bankName, statement, why);
    return fail(why, QStringLiteral("这个文件不是微信或支付宝的账单；银行的对账单请先设置它的列。"));
}

bool readText(const QString& text, const std::optional<BankColumns>& bank, const QString& bankName,
              PlatformStatement* statement, QString* why)
{
    // Alipay is recognised anywhere in the text before any splitting, because its table sits
    // between # notes.
    if (text.contains(QStringLiteral("支付宝交易号")))
        return readAlipay(text, statement, why);
    return readRows(csvRows(text), bank, bankName, statement, why);
}

} // namespace

std::optional<PlatformStatement> readPlatformStatement(const QByteArray& bytes, const std::optional<BankColumns>& bank,
                                                       const QString& bankName, QString* why)
{
    PlatformStatement statement;
    bool read = false;
    if (looksLikeZip(bytes)) {
        const auto entries = readZip(bytes, why);
        if (!entries)
            return std::nullopt;
        // An entry named xl/workbook.xml, in any letter case, marks the zip as a workbook.
        const bool workbook = std::any_of(entries->begin(), entries->end(), [](const ArchiveEntry& e) {
            return e.name.compare(QStringLiteral("xl/workbook.xml"), Qt::CaseInsensitive) == 0;
        });
        if (workbook) {
            const auto rows = readWorkbookRows(*entries, why);
            if (!rows)
                return std::nullopt;
            read = readRows(*rows, bank, bankName, &statement, why);
        } else {
            // Alipay packs the details beside a summary file; the details are the one with the transaction numbers.
            const ArchiveEntry* details = nullptr;
            // The chosen .csv must hold 支付宝交易号. A later such file replaces the choice unless one
            // is already chosen and the later name contains 汇总. For example, with the details
            // first and the 汇总 file second, the details are kept.
            for (const ArchiveEntry& e : *entries)
                if (e.name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
                    statementText(e.bytes).contains(QStringLiteral("支付宝交易号")) &&
                    !(details && e.name.contains(QStringLiteral("汇总"))))
                    details = &e;
            if (!details) {
                *why = QStringLiteral("压缩文件里没有支付宝的业务明细（.csv）。");
                return std::nullopt;
            }
            read = readText(statementText(details->bytes), bank, bankName, &statement, why);
        }
    } else {
        // Bytes that are not a zip are decoded as text and read as Alipay, WeChat or bank CSV.
        read = readText(statementText(bytes), bank, bankName, &statement, why);
    }
    if (!read)
        return std::nullopt;
    return statement;
}

} // namespace shouju
