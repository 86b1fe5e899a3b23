/*
 * Builds the arrears report and one child's statement of account from bills, payments, reductions
 * and meal settlements. Each of the two is turned into export tables, a printed document and a
 * workbook. arrearsReport reads bill states, credit not taken by a bill, and the children. It
 * keeps the bills of the chosen period and class, and groups the children still owing by class in
 * pinyin order. The table, document and workbook functions only format a finished report or
 * statement and query nothing. childStatement merges dated events, sorts them and runs a balance,
 * folding the events before the range into an opening balance.
 */
#include "core/reports/Arrears.h"

#include "core/data/Statement.h"
#include "core/stores/Bills.h"
#include "core/text/DateText.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QVariant>

#include <algorithm>
#include <map>

namespace shouju {

namespace {

// Column is zero-based, so a blank or missing title for column 2 gives 收费3.
QString titleOf(const QStringList& titles, int column)
{
    const QString title = column < titles.size() ? titles[column].trimmed() : QString();
    return title.isEmpty() ? QStringLiteral("收费%1").arg(column + 1) : title;
}

QString dayOf(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Text that Money cannot read counts as zero instead of failing the report.
Money amountOf(const QVariant& value)
{
    return Money::fromDecimalText(value.toString()).value_or(Money{});
}

} // namespace

// On a failed query or an unreadable period this returns nullopt and writes the message through
// error, so error must not be null.
std::optional<ArrearsReport> arrearsReport(const QSqlDatabase& db, const QString& period, const QString& className,
                                           const QStringList& feeTitles, QString* error)
{
    ArrearsReport report;
    report.period = period.trimmed();
    report.className = className.trimmed();
    report.feeTitles = feeTitles;
    // States come back with no child filter. The loop below adds every one to overall before the
    // period and class filters apply.
    const auto states = bills::billStates(db, {}, error);
    if (!states)
        return std::nullopt;
    Statement query(db);
    // Payments tied to no bill (BillID 0) are summed per child as credit. Several rows for one
    // child add up.
    if (!query.exec(QStringLiteral("select YouID, Amount from BillPayments where BillID=0"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QHash<qint64, Money> credit;
    while (query.next())
        credit[query.value(0).toLongLong()] += amountOf(query.value(1));
    // Children with YouID 0 or below are left out. A bill whose child is not in this map still
    // counts in overall but is never selected.
    if (!query.exec(QStringLiteral("select YouID, XinName, BanJi, XieHao, tel from you where YouID>0"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QHash<qint64, ArrearsLine> children;
    while (query.next()) {
        ArrearsLine line;
        line.childId = query.value(0).toLongLong();
        line.name = trimBlanks(query.value(1).toString());
        line.className = trimBlanks(query.value(2).toString());
        line.number = trimBlanks(query.value(3).toString());
        line.phone = trimBlanks(query.value(4).toString());
        children.insert(line.childId, line);
    }
    // An empty period means every period. Non-empty text that periodOf cannot read is an error,
    // not an empty report.
    const std::optional<BillPeriod> chosen =
        report.period.isEmpty() ? std::nullopt : bills::periodOf(report.period);
    if (!report.period.isEmpty() && !chosen) {
        *error = QStringLiteral("期间请写成 2026-09（一个月）或 2026-秋（一个学期）");
        return std::nullopt;
    }
    QHash<qint64, Money> overall; // what each child still owes on every bill
    QHash<qint64, ArrearsLine> selected;
    // A fee column becomes a report column only if some selected bill planned a non-zero amount in
    // it. The columns are kept in order 0 to 5.
    bool used[6] = {};
    for (const BillState& bill : *states) {
        overall[bill.childId] += sumOf(bill.open());
        const auto child = children.constFind(bill.childId);
        if (child == children.cend() || (chosen && !bills::billIn(bill.kind, bill.period, *chosen)) ||
            (!report.className.isEmpty() && child->className != report.className))
            continue;
        // The child's first selected bill copies the child's details into selected, and later
        // bills add to that line.
        auto it = selected.find(bill.childId);
        if (it == selected.end())
            it = selected.insert(bill.childId, *child);
        it->owed += bill.net();
        it->paid += bill.paid;
        // Only bills with a positive open sum are listed among the line's bills.
        if (sumOf(bill.open()) > Money{})
            it->bills.push_back(bill.billId);
        for (int c = 0; c < 6; ++c)
            used[c] = used[c] || bill.planned[std::size_t(c)] != Money{};
    }
    for (int c = 0; c < 6; ++c)
        if (used[c])
            report.columns << c;
    // A child in credit on the whole owes nothing, whatever a period's bills say.
    std::vector<std::pair<QString, ArrearsLine>> owing;
    // line is a copy, so setting credit here does not change selected.
    for (ArrearsLine line : selected) {
        line.credit = credit.value(line.childId);
        // The line is kept only when its own balance is positive and the child's overall open
        // amount, less credit, is positive too. For example, 300 open in this period and 300
        // overall with 500 credit gives 300 - 500 < 0, so the child is dropped.
        if (line.balanceTotal() > Money{} && overall.value(line.childId) - line.credit > Money{})
            owing.emplace_back(PinyinOfText(line.className) + u'\x1f' + line.className + u'\x1f' +
                                   PinyinOfText(line.name) + u'\x1f' + line.name,
                               line);
    }
    // The key joins class pinyin, class, name pinyin and name with U+001F. That character sorts
    // below any printable one, so a shorter field sorts before a longer one that starts with it.
    // Equal keys fall back to child id.
    std::sort(owing.begin(), owing.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.childId < b.second.childId;
    });
    // Lines arrive sorted by class, so a new class summary starts whenever the class differs from
    // the previous line's.
    for (auto& [key, line] : owing) {
        if (report.classes.empty() || report.classes.back().className != line.className)
            report.classes.push_back({line.className, 0, {}, {}});
        ClassArrears& sums = report.classes.back();
        ++sums.children;
        sums.owed += sumOf(line.owed);
        sums.paid += line.paidTotal();
        report.owed += sumOf(line.owed);
        report.paid += line.paidTotal();
        // Any child with credit adds the 预收 column to the workbook's lines.
        report.anyCredit = report.anyCredit || line.credit != Money{};
        report.lines.push_back(std::move(line));
    }
    return report;
}

// Each used fee column gets three amounts: 应收, 已交 and 欠费. Then comes 预收 if anyCredit, then the
// three totals. Every column from index 3 on is marked as an amount.
ExportTable arrearsTable(const ArrearsReport& report)
{
    ExportTable table;
    table.sheetName = QStringLiteral("欠费名单");
    table.headers = {QStringLiteral("班级"), QStringLiteral("姓名"), QStringLiteral("学号")};
    for (const int c : report.columns) {
        const QString title = titleOf(report.feeTitles, c);
        table.headers << title + QStringLiteral("应收") << title + QStringLiteral("已交")
                      << title + QStringLiteral("欠费");
    }
    if (report.anyCredit)
        table.headers << QStringLiteral("预收");
    table.headers << QStringLiteral("应收合计") << QStringLiteral("已交合计") << QStringLiteral("欠费合计");
    for (int i = 3; i < table.headers.size(); ++i)
        table.amountColumns << i;
    for (const ArrearsLine& line : report.lines) {
        QStringList row{line.className, line.name, line.number};
        const Fees balance = line.balance();
        for (const int c : report.columns)
            row << line.owed[std::size_t(c)].toFixedText() << line.paid[std::size_t(c)].toFixedText()
                << balance[std::size_t(c)].toFixedText();
        if (report.anyCredit)
            row << line.credit.toFixedText();
        row << sumOf(line.owed).toFixedText() << line.paidTotal().toFixedText() << line.balanceTotal().toFixedText();
        table.rows.push_back(row);
    }
    return table;
}

// 欠费 is the class's owed minus paid. The indices in countColumns and amountColumns refer to the
// five headers.
ExportTable arrearsClassTable(const ArrearsReport& report)
{
    ExportTable table;
    table.sheetName = QStringLiteral("按班级");
    table.headers = {QStringLiteral("班级"), QStringLiteral("欠费人数"), QStringLiteral("应收"), QStringLiteral("已交"),
                     QStringLiteral("欠费")};
    table.countColumns = {1};
    table.amountColumns = {2, 3, 4};
    for (const ClassArrears& c : report.classes)
        table.rows.push_back({c.className, QString::number(c.children), c.owed.toFixedText(), c.paid.toFixedText(),
                              (c.owed - c.paid).toFixedText()});
    return table;
}

namespace {

// Shared by the printout's subtitle and the workbook's 说明 sheet. The total is the report's owed
// minus paid over the listed children.
QString selectionText(const ArrearsReport& report)
{
    return QStringLiteral("期间：%1　班级：%2　欠费 %3 人，合计 %4 元")
        .arg(report.period.isEmpty() ? QStringLiteral("全部") : bills::periodLabel(report.period),
             report.className.isEmpty() ? QStringLiteral("全部") : report.className)
        .arg(report.lines.size())
        .arg((report.owed - report.paid).toFixedText());
}

} // namespace

// Two sections. First the class summary with an explicit totals row. Then the children's lines,
// which show only the balance of each used fee column and the three totals, not each fee's 应收 and
// 已交.
PrintedTable arrearsDocument(const ArrearsReport& report, const QString& schoolName)
{
    PrintedTable document;
    document.title = (schoolName.isEmpty() ? QString() : schoolName + u' ') + QStringLiteral("欠费名单");
    document.subtitle = {selectionText(report)};
    const ExportTable classes = arrearsClassTable(report);
    // The totals row counts every listed child, because every line of the report owes something.
    document.sections.push_back(
        sectionWithTotal(classes, {QStringLiteral("合计"), QString::number(report.lines.size()), report.owed.toFixedText(),
                               report.paid.toFixedText(), (report.owed - report.paid).toFixedText()}));
    // On paper a child's line keeps to the totals; the workbook has every column.
    ExportTable lines;
    lines.sheetName = QStringLiteral("欠费名单");
    lines.headers = {QStringLiteral("班级"), QStringLiteral("姓名"), QStringLiteral("学号")};
    for (const int c : report.columns)
        lines.headers << titleOf(report.feeTitles, c) + QStringLiteral("欠费");
    lines.headers << QStringLiteral("应收") << QStringLiteral("已交") << QStringLiteral("欠费");
    for (int i = 3; i < lines.headers.size(); ++i)
        lines.amountColumns << i;
    for (const ArrearsLine& line : report.lines) {
        QStringList row{line.className, line.name, line.number};
        const Fees balance = line.balance();
        for (const int c : report.columns)
            row << balance[std::size_t(c)].toFixedText();
        row << sumOf(line.owed).toFixedText() << line.paidTotal().toFixedText() << line.balanceTotal().toFixedText();
        lines.rows.push_back(row);
    }
    document.sections.push_back(sectionWithTotal(lines, {}));
    return document;
}

// The workbook has three sheets: the full lines, the class summary, and 说明 without a totals row.
// 说明 shows the period as typed, not through periodLabel.
Status writeArrearsWorkbook(const ArrearsReport& report, const QString& path)
{
    ExportTable about;
    about.sheetName = QStringLiteral("说明");
    about.headers = {QStringLiteral("项目"), QStringLiteral("内容")};
    about.totalsRow = false;
    about.rows = {{QStringLiteral("期间"), report.period.isEmpty() ? QStringLiteral("全部") : report.period},
                  {QStringLiteral("班级"), report.className.isEmpty() ? QStringLiteral("全部") : report.className},
                  {QString(), selectionText(report)}};
    return writeWorkbook({arrearsTable(report), arrearsClassTable(report), about}, path);
}

// The name must match exactly after trimBlanks. A blank number keeps every match; otherwise the
// trimmed number must equal the stored one. Ids come in ascending order, and an empty vector means
// no child matched.
std::optional<std::vector<qint64>> childrenNamed(const QSqlDatabase& db, const QString& name, const QString& number,
                                                QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select YouID, XieHao from you where XinName=? and YouID>0 order by YouID"));
    query.addBindValue(trimBlanks(name));
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<qint64> found;
    while (query.next())
        if (number.trimmed().isEmpty() || trimBlanks(query.value(1).toString()) == number.trimmed())
            found.push_back(query.value(0).toLongLong());
    return found;
}

// A missing child row leaves the name, class and number empty, but the events are still read and
// the statement is still built.
std::optional<ChildStatement> childStatement(const QSqlDatabase& db, qint64 childId, QDate from, QDate to,
                                             QString* error)
{
    ChildStatement statement;
    statement.childId = childId;
    statement.from = from;
    statement.to = to;
    Statement query(db);
    query.prepare(QStringLiteral("select XinName, BanJi, XieHao from you where YouID=?"));
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    if (query.next()) {
        statement.name = trimBlanks(query.value(0).toString());
        statement.className = trimBlanks(query.value(1).toString());
        statement.number = trimBlanks(query.value(2).toString());
    }
    // order breaks ties on one day: 0 for a bill, 1 for a reduction, 2 for a receipt or
    // settlement. key then orders by id.
    struct Event
    {
        QDate day;
        int order; // a bill before its reductions, receipts after
        qint64 key;
        StatementLine line;
    };
    std::vector<Event> events;
    const auto states = bills::billStates(db, {childId}, error);
    if (!states)
        return std::nullopt;
    // A bill's line is dated on bill.first and shows its full planned sum. Its reductions follow
    // as their own lines.
    for (const BillState& bill : *states)
        events.push_back({bill.first, 0, bill.billId,
                          {bill.first, QStringLiteral("应收 ") + bills::periodLabel(bill.period), sumOf(bill.planned),
                           {}, {}, {}}});
    query.prepare(QStringLiteral("select r.BillID, r.Amount, r.Reason, b.Period from BillReductions r join Bills b on "
                                 "b.BillID=r.BillID where b.YouID=? order by r.ReductionID"));
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next()) {
        // A reduction is dated on the first day of its bill's period.
        const QDate day = bills::periodFirstDay(query.value(3).toString());
        events.push_back({day, 1, query.value(0).toLongLong(),
                          {day, QStringLiteral("减免 ") + query.value(2).toString(), {}, amountOf(query.value(1)), {},
                           {}}});
    }
    // What each receipt paid for the child, bills and credit together.
    query.prepare(QStringLiteral("select p.DanBiaoID, d.DanHao, d.DanDate, d.PayMethod, p.Amount from BillPayments p "
                                 "join DanBiao d on d.DanBiaoID=p.DanBiaoID where p.YouID=? order by p.DanBiaoID"));
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    // Keyed by DanBiaoID, so a receipt's several payment rows, for different bills or for credit,
    // add into one line.
    std::map<qint64, Event> receipts;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        auto it = receipts.find(id);
        if (it == receipts.end()) {
            // An unreadable receipt date gives an invalid QDate. Such an event never goes into the
            // opening and is dropped whenever to is valid.
            const QDate day = parseDayText(trimBlanks(query.value(2).toString())).value_or(QDate());
            const QString method = trimBlanks(query.value(3).toString());
            it = receipts
                     .emplace(id, Event{day, 2, id,
                                        {day,
                                         QStringLiteral("收据 %1%2")
                                             .arg(trimBlanks(query.value(1).toString()),
                                                  method.isEmpty() ? QString() : QStringLiteral("（%1）").arg(method)),
                                         {}, {}, {}, {}}})
                     .first;
        }
        it->second.line.paid += amountOf(query.value(4));
    }
    // A month's meal settlement is credit of no receipt (its key negated): one line, on the day it was settled.
    query.prepare(QStringLiteral("select p.DanBiaoID, m.Month, m.Days, m.CreatedAt, p.Amount from BillPayments p join "
                                 "MealSettlements m on m.SettleID = -p.DanBiaoID where p.YouID=? and p.DanBiaoID<0 "
                                 "order by p.DanBiaoID"));
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        // Settlement keys are negative, so they never meet a receipt's key in this map.
        auto it = receipts.find(id);
        if (it == receipts.end()) {
            // The first ten characters of CreatedAt are read as the settlement's day.
            const QDate day = parseDayText(trimBlanks(query.value(3).toString()).left(10)).value_or(QDate());
            it = receipts
                     .emplace(id, Event{day, 2, id,
                                        {day,
                                         QStringLiteral("伙食费结算 %1（%2 天）")
                                             .arg(query.value(1).toString())
                                             .arg(query.value(2).toInt()),
                                         {}, {}, {}, {}}})
                     .first;
        }
        it->second.line.paid += amountOf(query.value(4));
    }
    // Credit a later bill took is the same receipt's payment: it stays one line.
    for (auto& [id, event] : receipts)
        events.push_back(event);
    // Sorted by day, then kind, then id.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.day != b.day)
            return a.day < b.day;
        if (a.order != b.order)
            return a.order < b.order;
        return a.key < b.key;
    });
    Money balance;
    for (const Event& event : events) {
        const StatementLine& line = event.line;
        const Money change = line.owed - line.reduced - line.paid;
        // Events before from go into both the opening and the running balance but are not listed.
        // For example, a 1000 bill and a 600 payment before from give an opening of 400. A 400
        // payment inside the range then shows a balance of 0.
        if (event.day.isValid() && event.day < from) {
            statement.opening += change;
            balance += change;
            continue;
        }
        // An invalid to shows everything from from on. Events after to are left out of closing as
        // well.
        if (to.isValid() && (!event.day.isValid() || event.day > to))
            continue;
        balance += change;
        StatementLine shown = line;
        shown.balance = balance;
        statement.lines.push_back(shown);
    }
    // closing is the running balance after the last event shown.
    statement.closing = balance;
    return statement;
}

namespace {

// A positive balance is owed; a negative one is credit shown as its absolute value. For example,
// -50 gives 预收 50.00.
QString balanceText(Money balance)
{
    if (balance > Money{})
        return QStringLiteral("欠 ") + balance.toFixedText();
    if (balance < Money{})
        return QStringLiteral("预收 ") + (Money{} - balance).toFixedText();
    return QStringLiteral("0.00");
}

// Zero is left blank, so a line shows only the amount it concerns.
QString amountOrBlank(Money amount)
{
    return amount == Money{} ? QString() : amount.toFixedText();
}

QString statementHead(const ChildStatement& s)
{
    return QStringLiteral("%1　%2%3　%4 至 %5　期初 %6　期末 %7")
        .arg(s.name, s.className,
             s.number.isEmpty() ? QString() : QStringLiteral("　学号 %1").arg(s.number), dayOf(s.from), dayOf(s.to),
             balanceText(s.opening), balanceText(s.closing));
}

} // namespace

// The first row is the opening and the last is the closing with the sums of the listed lines, so
// totalsRow is off. The amount columns leave out 余额, which holds text such as 欠 120.00.
ExportTable statementTable(const ChildStatement& statement)
{
    ExportTable table;
    table.sheetName = QStringLiteral("对账单");
    table.headers = {QStringLiteral("日期"), QStringLiteral("摘要"), QStringLiteral("应收"), QStringLiteral("减免"),
                     QStringLiteral("实收"), QStringLiteral("余额")};
    table.amountColumns = {2, 3, 4};
    table.totalsRow = false;
    table.rows.push_back({dayOf(statement.from), QStringLiteral("期初余额"), {}, {}, {}, balanceText(statement.opening)});
    Money owed, reduced, paid;
    for (const StatementLine& line : statement.lines) {
        table.rows.push_back({dayOf(line.day), line.what, amountOrBlank(line.owed), amountOrBlank(line.reduced),
                              amountOrBlank(line.paid), balanceText(line.balance)});
        owed += line.owed;
        reduced += line.reduced;
        paid += line.paid;
    }
    table.rows.push_back({dayOf(statement.to), QStringLiteral("期末余额"), owed.toFixedText(), reduced.toFixedText(),
                          paid.toFixedText(), balanceText(statement.closing)});
    return table;
}

PrintedTable statementDocument(const ChildStatement& statement, const QString& schoolName)
{
    PrintedTable document;
    document.title = (schoolName.isEmpty() ? QString() : schoolName + u' ') + QStringLiteral("对账单");
    document.subtitle = {statementHead(statement)};
    const ExportTable table = statementTable(statement);
    PrintedTable::Section section;
    section.heading = table.sheetName;
    section.headers = table.headers;
    section.rows = table.rows;
    // On paper 余额 (column 5) is aligned as a number as well, and the closing row is marked as the
    // total.
    section.numberColumns = {2, 3, 4, 5};
    section.lastRowIsTotal = true;
    document.sections.push_back(section);
    return document;
}

// Two sheets: the statement and 说明, which repeats the child's details and the heading line.
Status writeStatementWorkbook(const ChildStatement& statement, const QString& path)
{
    ExportTable about;
    about.sheetName = QStringLiteral("说明");
    about.headers = {QStringLiteral("项目"), QStringLiteral("内容")};
    about.totalsRow = false;
    about.rows = {{QStringLiteral("姓名"), statement.name},
                  {QStringLiteral("班级"), statement.className},
                  {QStringLiteral("学号"), statement.number},
                  {QString(), statementHead(statement)}};
    return writeWorkbook({statementTable(statement), about}, path);
}

} // namespace shouju
