// The statement review: proposals confirmed into receipts through the
// ordinary save, never twice, and the day close beside the statements.
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/Bills.h"
#include "core/stores/DayCloses.h"
#include "core/stores/ReceiptStore.h"
#include "screens/receipts/DayCloseScreen.h"
#include "screens/receipts/PaymentImportDialog.h"
#include "support/PaymentFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// The three statements of the fixtures copied into the data folder, the bank's columns set.
void placeStatements(TempDataDir& data)
{
    for (const QString& name : {QStringLiteral("wechat.csv"), QStringLiteral("alipay.csv"), QStringLiteral("bank.xlsx")})
        QVERIFY(QFile::copy(QStringLiteral(SHOUJU_FIXTURES "/payments/") + name, data.path(name)));
    QVERIFY(WriteSetting(setting::kBankStatements, test::kFixtureBank, test::kFixtureBankColumns,
                         data.ctx.settingsPath));
}

std::unique_ptr<PaymentImportDialog> opened(TempDataDir& data, const QString& file)
{
    auto dialog = std::make_unique<PaymentImportDialog>(data.ctx);
    dialog->findChild<QComboBox*>(QStringLiteral("bankSource"))->setCurrentText(test::kFixtureBank);
    if (!dialog->openStatement(data.path(file)))
        qInfo().noquote() << data.prompter.messages.join(u'\n');
    return dialog;
}

int countOf(const std::vector<PaymentMatch>& matches, MatchKind kind)
{
    return int(std::count_if(matches.begin(), matches.end(), [kind](const PaymentMatch& m) { return m.kind == kind; }));
}

QVariant one(const TempDataDir& data, const QString& sql)
{
    Database db(data.ctx.databasePath);
    if (!db.open(nullptr))
        return {};
    QSqlQuery query(db.connection());
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

} // namespace

class TestPaymentImport : public QObject
{
    Q_OBJECT

private slots:
    // Twelve lines in a WeChat bill, an Alipay detail in GBK and a bank's
    // workbook against ten open bills: 8 receipts proposed, 2 questions, a
    // refund and an unknown line. Confirming saves 8 numbered receipts that
    // pay the 8 bills; the same files again propose nothing; the questions
    // answered, the day close matches the statements line by line.
    void theReviewedProposalsBecomeReceiptsOnce()
    {
        TempDataDir data;
        data.createDatabase();
        test::billTenChildren(data);
        placeStatements(data);
        data.clock.set(QDateTime(QDate(2026, 9, 5), QTime(10, 0)));

        int proposed = 0;
        int questions = 0;
        int refunds = 0;
        int unknown = 0;
        for (const QString& file : {QStringLiteral("wechat.csv"), QStringLiteral("alipay.csv"), QStringLiteral("bank.xlsx")}) {
            const int kept = one(data, "select count(*) from PlatformLines").toInt();
            auto dialog = opened(data, file);
            proposed += countOf(dialog->matches(), MatchKind::Receipt);
            questions += countOf(dialog->matches(), MatchKind::Question);
            refunds += countOf(dialog->matches(), MatchKind::Refund);
            unknown += countOf(dialog->matches(), MatchKind::Unknown);
            QCOMPARE(one(data, "select count(*) from PlatformLines").toInt(), kept); // nothing before the clerk confirms
            QVERIFY(dialog->confirmProposals());
        }
        QCOMPARE(proposed, 8);
        QCOMPARE(questions, 2);
        QCOMPARE(refunds, 1);
        QCOMPARE(unknown, 1);
        QCOMPARE(one(data, "select count(*) from DanBiao where TxnNo<>'' and DanHao<>''").toInt(), 8);
        QCOMPARE(one(data, "select count(distinct DanHao) from DanBiao").toInt(), 8);
        QCOMPARE(one(data, "select count(*) from ActivityLog where Action='新建收据'").toInt(), 8);
        QCOMPARE(one(data, "select count(*) from PlatformLines").toInt(), 12);
        // Each dated the day it was paid, by the platform's method, paying that child's whole bill.
        QCOMPARE(one(data, "select group_concat(PayMethod || ' ' || DanDate, ',') from (select PayMethod, DanDate "
                           "from DanBiao order by TxnNo)")
                     .toString(),
                 QStringLiteral("支付宝 2026-09-03,支付宝 2026-09-03,支付宝 2026-09-04,微信 2026-09-03,微信 2026-09-03,"
                                "微信 2026-09-04,微信 2026-09-04,银行转账 2026-09-04"));
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QString error;
            const auto states = bills::billStates(db.connection(), {}, &error);
            QVERIFY(states);
            int paid = 0;
            for (const BillState& bill : *states)
                paid += sumOf(bill.open()) == Money{} ? 1 : 0;
            QCOMPARE(paid, 8);
        }

        // The same files again: the eight are imported, nothing is proposed.
        int again = 0;
        int imported = 0;
        for (const QString& file : {QStringLiteral("wechat.csv"), QStringLiteral("alipay.csv"), QStringLiteral("bank.xlsx")}) {
            auto dialog = opened(data, file);
            again += countOf(dialog->matches(), MatchKind::Receipt);
            imported += countOf(dialog->matches(), MatchKind::Imported);
            // The questions: 张伟 of 大一班 paid by Alipay, 张伟 of 大二班 by the bank.
            for (const PaymentMatch& m : dialog->matches()) {
                if (m.kind != MatchKind::Question)
                    continue;
                auto* choice = dialog->findChild<QComboBox*>(QStringLiteral("chooseChild%1").arg(m.line.row));
                QVERIFY(choice);
                choice->setCurrentIndex(choice->findText(
                    file == QStringLiteral("bank.xlsx") ? QStringLiteral("大二班") : QStringLiteral("大一班"),
                    Qt::MatchContains));
                QVERIFY(choice->currentIndex() > 0);
                QVERIFY(dialog->confirmChosen());
            }
        }
        QCOMPARE(again, 0);
        QCOMPARE(imported, 8);
        QCOMPARE(one(data, "select group_concat(BanJi, ',') from (select BanJi from DanBiao where XinName='张伟' "
                           "order by BanJi)")
                     .toString(),
                 QStringLiteral("大一班,大二班"));

        // 9月3日: every platform line has its receipt.
        DayCloseScreen close(data.ctx);
        close.findChild<QDateEdit*>(QStringLiteral("closeDate"))->setDate(QDate(2026, 9, 3));
        QVERIFY(close.load());
        QCOMPARE(int(close.platformDays().size()), 2); // no bank line or transfer that day
        for (const PlatformMethodDay& day : close.platformDays()) {
            QCOMPARE(day.receipts, day.platform);
            QVERIFY(day.linesWithoutReceipt.empty() && day.receiptsWithoutLine.empty());
        }
        const QString head = close.findChild<QLabel*>(QStringLiteral("dayPlatformFigures"))->text();
        QVERIFY2(head.contains(QStringLiteral("微信 收据 3000.00 元，对账单 3000.00 元，无差额")) &&
                     head.contains(QStringLiteral("逐笔相符")),
                 qPrintable(head));

        // 9月4日: the refund and the unknown payment have no receipt; a WeChat receipt typed by hand has no line.
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            ReceiptRecord r;
            r.DanHao = QStringLiteral("H0001");
            r.DanDate = QStringLiteral("2026-09-04");
            r.XinName = QStringLiteral("王小明");
            r.fei[2] = QStringLiteral("50");
            r.zongE = QStringLiteral("50");
            r.PayMethod = QStringLiteral("微信");
            const ActivityStamp stamp{QStringLiteral("2026-09-04 18:00:00"), QString()};
            QCOMPARE(ReceiptStore(db.connection()).writeReceipt(0, r, &stamp).kind, SaveOutcome::Saved);
        }
        close.findChild<QDateEdit*>(QStringLiteral("closeDate"))->setDate(QDate(2026, 9, 4));
        QVERIFY(close.load());
        QStringList gaps;
        for (const PlatformMethodDay& day : close.platformDays()) {
            for (const PlatformLine& line : day.linesWithoutReceipt)
                gaps << day.method + u' ' + line.amount.toFixedText();
            for (const DayReceipt& r : day.receiptsWithoutLine)
                gaps << day.method + QStringLiteral(" 收据 ") + r.number;
        }
        gaps.sort();
        QCOMPARE(gaps, (QStringList{"微信 -200.00", "微信 收据 H0001", "支付宝 80.00"}));
        QCOMPARE(close.findChild<QTableWidget*>(QStringLiteral("dayPlatforms"))->rowCount(), 3);
    }

    // A line of a closed day is refused with the reason and the others are
    // saved; a summary one fen off stops the file before anything is proposed.
    void aClosedDayOrAnAlteredSummaryIsRefused()
    {
        TempDataDir data;
        data.createDatabase();
        test::billTenChildren(data);
        placeStatements(data);
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            const Status closed = dayclose::closeDay(db.connection(), QDate(2026, 9, 4), QStringLiteral(""), {}, Money{},
                                                     {QStringLiteral("2026-09-04 18:00:00"), QString()});
            QVERIFY2(closed.ok, qPrintable(closed.message));
        }
        auto dialog = opened(data, QStringLiteral("wechat.csv"));
        QCOMPARE(countOf(dialog->matches(), MatchKind::Receipt), 4);
        QVERIFY(!dialog->confirmProposals());
        QCOMPARE(one(data, "select group_concat(XinName, ',') from (select XinName from DanBiao order by XieHao)")
                     .toString(),
                 QStringLiteral("王小明,李思琪"));
        const QString said = data.prompter.messages.last();
        QVERIFY2(said.contains(QStringLiteral("开了 2 张收据")) && said.contains(QStringLiteral("第 4 行：2026-09-04 已经日结")), qPrintable(said));

        QByteArray altered = test::paymentFixture(QStringLiteral("wechat.csv"));
        altered.replace("`6000.00,`200.00,`0.00", "`6000.01,`200.00,`0.00");
        data.writeFile(QStringLiteral("altered.csv"), altered);
        const qint64 kept = one(data, "select count(*) from PlatformLines").toLongLong();
        auto refused = opened(data, QStringLiteral("altered.csv"));
        QVERIFY(refused->matches().empty());
        QVERIFY2(data.prompter.messages.last().contains(QStringLiteral("6000.01，明细合计却是 6000.00")),
                 qPrintable(data.prompter.messages.last()));
        QCOMPARE(one(data, "select count(*) from PlatformLines").toLongLong(), kept);
    }
};

QTEST_MAIN(TestPaymentImport)
#include "test_paymentimport.moc"
