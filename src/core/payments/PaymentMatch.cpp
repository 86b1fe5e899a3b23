/*
 * Proposes what to do with each line of a statement before anything is written. matchPayments
 * loads the register (you), the transaction numbers receipts already carry (DanBiao) and the open
 * bills per child. It then sorts each line, in file order, into already imported or repeated,
 * refund, no child, several children, or one child whose owed total is set against the amount.
 * spread divides a paid amount over that child's owed fee columns. paymentMatchTable lays the
 * matches out as a sheet with the same fee columns for the clerk's review.
 */
#include "core/payments/PaymentMatch.h"

#include "core/data/Statement.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace shouju {

namespace {

// A register row, with its name, number and class trimmed by trimBlanks when loaded.
struct Registered
{
    qint64 id = 0;
    QString name;
    QString number;
    QString className;
};

// The amount over the open bills' columns in order; what is left beyond them goes to the first open column.
Fees spread(Money amount, const Fees& owed)
{
    // Example: with owed {0, 100, 50} and an amount of 180, column 1 takes 100, column 2 takes 50,
    // and the 30 left goes to column 1, giving {0, 130, 50}. An amount of 120 gives {0, 100, 20}.
    // When nothing is owed, first stays -1 and the whole amount lands in column 0.
    Fees fees{};
    Money left = amount;
    int first = -1;
    for (std::size_t c = 0; c < owed.size(); ++c) {
        if (owed[c] <= Money{})
            continue;
        if (first < 0)
            first = int(c);
        const Money part = std::min(left, owed[c]);
        fees[c] = part;
        left = left - part;
    }
    fees[std::size_t(std::max(first, 0))] += left;
    return fees;
}

QString describe(const Registered& child)
{
    // The text reads as name（class，学号 number）, with the 学号 part left out when the number is empty.
    return QStringLiteral("%1（%2%3）")
        .arg(child.name, child.className, child.number.isEmpty() ? QString() : QStringLiteral("，学号 ") + child.number);
}

} // namespace

// Unknown, and any value the switch does not name, reads as 无法识别.
QString matchKindText(MatchKind kind)
{
    switch (kind) {
    case MatchKind::Receipt:
        return QStringLiteral("开收据");
    case MatchKind::Question:
        return QStringLiteral("待确认");
    case MatchKind::Refund:
        return QStringLiteral("退款");
    case MatchKind::Imported:
        return QStringLiteral("已导入");
    case MatchKind::Unknown:
        break;
    }
    return QStringLiteral("无法识别");
}

std::optional<std::vector<PaymentMatch>> matchPayments(const QSqlDatabase& db, const PlatformStatement& statement,
                                                       QString* error, qint64 chosenChild)
{
    Statement query(db);
    std::vector<Registered> children;
    // Only rows with YouID above zero are taken as children that can fit a line.
    if (!query.exec(QStringLiteral("select YouID, XinName, XieHao, BanJi from you where YouID>0"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        children.push_back({query.value(0).toLongLong(), trimBlanks(query.value(1).toString()),
                            trimBlanks(query.value(2).toString()), trimBlanks(query.value(3).toString())});
    // This holds every receipt's transaction number, voided or not, mapped to its receipt number.
    QHash<QString, QString> numbered; // transaction number → receipt number
    if (!query.exec(QStringLiteral("select TxnNo, DanHao from DanBiao where TxnNo is not null and TxnNo<>''"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        numbered.insert(query.value(0).toString(), query.value(1).toString());
    const auto states = bills::billStates(db, {}, error);
    if (!states)
        return std::nullopt;
    QHash<qint64, ChildAccount> accounts;
    // The bills are grouped per child, so owed() gives that child's open amount per fee column. A
    // child with no bills owes an all-zero Fees.
    for (const BillState& bill : *states)
        accounts[bill.childId].bills.push_back(bill);
    const auto owedBy = [&accounts](qint64 child) {
        const auto it = accounts.constFind(child);
        return it == accounts.cend() ? Fees{} : it->owed();
    };

    std::vector<PaymentMatch> matches;
    QSet<QString> seen;
    for (const PlatformLine& line : statement.lines) {
        PaymentMatch match;
        match.line = line;
        // again is read before the insert, so the first line with a number is matched normally and
        // only later ones are marked as repeats. This check runs before the refund check, so a
        // refund whose own number is already on a receipt is also taken as imported.
        const bool again = seen.contains(line.txnNo);
        seen.insert(line.txnNo);
        if (numbered.contains(line.txnNo) || again) {
            match.kind = MatchKind::Imported;
            match.receiptNumber = numbered.value(line.txnNo);
            match.why = again ? QStringLiteral("文件中重复的交易单号")
                              : QStringLiteral("已经导入：收据 %1").arg(match.receiptNumber);
            matches.push_back(std::move(match));
            continue;
        }
        // A refund never gets a child. receiptNumber is the receipt that carries the refunded
        // original number, and stays empty when none does.
        if (line.refund) {
            match.kind = MatchKind::Refund;
            match.receiptNumber = numbered.value(line.refundOf);
            match.why = match.receiptNumber.isEmpty()
                            ? QStringLiteral("退款 %1 元，没有找到原来的收据").arg((Money{} - line.amount).toFixedText())
                            : QStringLiteral("退款 %1 元，原收据 %2")
                                  .arg((Money{} - line.amount).toFixedText(), match.receiptNumber);
            matches.push_back(std::move(match));
            continue;
        }
        // The line's memo and its payer are searched together.
        const QString words = line.text + u' ' + line.counterpart;
        std::vector<const Registered*> fit;
        // A name fits only when it has at least two characters, and a 学号 only when it has at least
        // three.
        for (const Registered& child : children)
            if ((child.name.size() >= 2 && words.contains(child.name)) ||
                (child.number.size() >= 3 && words.contains(child.number)))
                fit.push_back(&child);
        // 张伟 gives way to 张伟明 when the line names 张伟明 (and not 张伟's 学号).
        const std::vector<const Registered*> named = fit;
        // Each child is checked against the unfiltered copy named, so dropping one child does not
        // change the decision for another.
        std::erase_if(fit, [&named, &words](const Registered* child) {
            if (child->number.size() >= 3 && words.contains(child->number))
                return false;
            return std::any_of(named.begin(), named.end(), [child](const Registered* other) {
                return other->name.size() > child->name.size() && other->name.contains(child->name);
            });
        });
        // A chosen child replaces the text search entirely. An id that is not in the register
        // leaves fit empty and the line Unknown.
        if (chosenChild != 0) {
            fit.clear();
            for (const Registered& child : children)
                if (child.id == chosenChild)
                    fit.push_back(&child);
        }
        if (fit.empty()) {
            match.why = QStringLiteral("没有找到付款的幼儿");
            matches.push_back(std::move(match));
            continue;
        }
        // With several children, childId stays 0 and each candidate is listed with its owed total.
        // candidateIds keeps the same order as candidates.
        if (fit.size() > 1) {
            match.kind = MatchKind::Question;
            for (const Registered* child : fit)
                match.candidateIds.push_back(child->id);
            for (const Registered* child : fit)
                match.candidates << describe(*child) + QStringLiteral(" 应收 ") +
                                        sumOf(owedBy(child->id)).toFixedText();
            match.why = QStringLiteral("有 %1 个幼儿符合，请选择").arg(fit.size());
            matches.push_back(std::move(match));
            continue;
        }
        const Registered& child = *fit.front();
        match.childId = child.id;
        match.childName = child.name;
        match.className = child.className;
        match.number = child.number;
        const Fees owed = owedBy(child.id);
        match.owed = sumOf(owed);
        match.fees = spread(line.amount, owed);
        // Only an exact match with the owed total becomes a Receipt. Any other amount is a
        // Question that still carries the child and the spread fees: an overpayment goes to the
        // first open column, and an underpayment fills the columns in order.
        if (match.owed == line.amount) {
            match.kind = MatchKind::Receipt;
            match.why = QStringLiteral("与应收相符");
        } else {
            match.kind = MatchKind::Question;
            match.why = match.owed == Money{}
                            ? QStringLiteral("这个幼儿没有欠费：确认后记为预收")
                            : QStringLiteral("金额与应收 %1 元不符：确认后按部分缴费（或预收）").arg(match.owed.toFixedText());
        }
        matches.push_back(std::move(match));
    }
    return matches;
}

ExportTable paymentMatchTable(const PlatformStatement& statement, const std::vector<PaymentMatch>& matches,
                              const QStringList& feeTitles)
{
    ExportTable table;
    table.sheetName = statement.source.isEmpty() ? QStringLiteral("对账") : statement.source;
    table.headers = {QStringLiteral("行"),       QStringLiteral("时间"),   QStringLiteral("交易单号"),
                     QStringLiteral("金额"),     QStringLiteral("付款方"), QStringLiteral("商品/备注"),
                     QStringLiteral("建议"),     QStringLiteral("幼儿"),   QStringLiteral("班级"),
                     QStringLiteral("学号"),     QStringLiteral("应收"),   QStringLiteral("说明")};
    for (const QString& title : feeTitles)
        table.headers << title;
    // These indices follow the header order: column 0 is the line's row, 3 is the amount and 10 is
    // the owed total. The fee columns start at 12, after the twelve fixed headers, so the indices
    // must move if the headers change.
    table.countColumns = {0};
    table.amountColumns = {3, 10};
    for (int c = 0; c < feeTitles.size(); ++c)
        table.amountColumns << 12 + c;
    for (const PaymentMatch& m : matches) {
        // Fee cells are filled only for a line a receipt could be written for: a Receipt, or a
        // Question that already has its one child.
        const bool receipt = m.kind == MatchKind::Receipt || (m.kind == MatchKind::Question && m.childId != 0);
        QStringList row{QString::number(m.line.row),
                        m.line.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        m.line.txnNo,
                        m.line.amount.toFixedText(),
                        m.line.counterpart,
                        m.line.text,
                        matchKindText(m.kind),
                        m.childName,
                        m.className,
                        m.number,
                        m.childId ? m.owed.toFixedText() : QString(),
                        m.candidates.isEmpty() ? m.why : m.why + QStringLiteral("：") + m.candidates.join(QStringLiteral("；"))};
        for (int c = 0; c < feeTitles.size(); ++c)
            row << (receipt && c < 6 && m.fees[std::size_t(c)] != Money{} ? m.fees[std::size_t(c)].toFixedText()
                                                                          : QString());
        table.rows.push_back(row);
    }
    return table;
}

} // namespace shouju
