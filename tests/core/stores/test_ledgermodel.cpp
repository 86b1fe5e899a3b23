// The ledger model on the embedded store: a few hundred steps per seed in
// the suite; thousands by hand with SHOUJU_LEDGER_STEPS=5000 SHOUJU_LEDGER_SEED=9.
// (test_serverstore runs it on a server and through a desk's login.)
#include "support/LedgerModel.h"
#include "support/TempDataDir.h"

#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

class TestLedgerModel : public QObject
{
    Q_OBJECT

private slots:
    void everyStepAgreesWithTheLedger_data()
    {
        QTest::addColumn<quint64>("seed");
        if (qEnvironmentVariableIsSet("SHOUJU_LEDGER_SEED")) {
            QTest::newRow("by hand") << qEnvironmentVariable("SHOUJU_LEDGER_SEED").toULongLong();
            return;
        }
        for (const quint64 seed : {20261214ULL, 7ULL, 42ULL})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void everyStepAgreesWithTheLedger()
    {
        QFETCH(quint64, seed);
        const int steps = qEnvironmentVariableIsSet("SHOUJU_LEDGER_STEPS")
                              ? qEnvironmentVariableIntValue("SHOUJU_LEDGER_STEPS")
                              : 150;
        TempDataDir data;
        data.createDatabase();
        test::checkLedger(data.ctx.databasePath, seed, steps);
    }
};

QTEST_GUILESS_MAIN(TestLedgerModel)
#include "test_ledgermodel.moc"
