/*
 * Loads statement files from the payments fixtures folder, reads them the way the payment import
 * does, and seeds a store with bills for the payment tests. readFixtureStatement passes a column
 * map only when a bank is named, and prints the reader's reason when it refuses the bytes.
 * billTenChildren writes children straight into the register, saves one plan for all classes, and
 * generates September, checking each step as it goes.
 */
#include "support/PaymentFixture.h"

#include "core/data/Database.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "support/PlanFixture.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace shouju::test {

QByteArray paymentFixture(const QString& name)
{
    // SHOUJU_FIXTURES is a path fixed at build time. A file that cannot be opened gives empty
    // bytes, which the reader then refuses like any other unreadable statement.
    QFile file(QStringLiteral(SHOUJU_FIXTURES "/payments/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<PlatformStatement> readFixtureStatement(const QByteArray& bytes, const QString& bank)
{
    QString why;
    // With no bank, no column map is passed. Otherwise the settings-style mapping text is parsed,
    // and any complaint goes into the same why that the reader fills.
    const auto columns = bank.isEmpty() ? std::nullopt : BankColumns::fromText(kFixtureBankColumns, &why);
    auto statement = readPlatformStatement(bytes, columns, bank, &why);
    // Printing the reason lets a test that expected a statement show why it got none.
    if (!statement)
        qInfo().noquote() << why;
    return statement;
}

void billTenChildren(TempDataDir& data)
{
    const ActivityStamp stamp{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};
    Database db(data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    const QStringList names = {"王小明", "李思琪", "赵子涵", "陈一诺", "刘欣怡", "孙浩宇", "周可馨", "吴梓轩"};
    for (int i = 0; i < names.size(); ++i) {
        query.prepare(QStringLiteral("insert into you (XinName, XieHao, BanJi) values (?, ?, '大一班')"));
        query.addBindValue(names[i]);
        // i + 1 numbers the eight children 2026001 to 2026008.
        query.addBindValue(QStringLiteral("202600%1").arg(i + 1));
        QVERIFY(query.exec());
    }
    // Two children share a name in different classes, so a match by name alone finds two.
    QVERIFY(query.exec("insert into you (XinName, XieHao, BanJi) values ('张伟', '2026011', '大一班'), "
                       "('张伟', '2026012', '大二班')"));
    QCOMPARE(feeplans::save(db.connection(),
                            planFromSeptember(kAllClasses, QStringLiteral("1200"), QStringLiteral("300")), stamp)
                 .kind,
             SaveOutcome::Saved);
    GenerateOutcome made;
    // The plan covers every class, so the ten children each get one September bill; that makes
    // created equal 10.
    QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-09")), stamp, &made).ok);
    QCOMPARE(made.created, 10);
}

} // namespace shouju::test
