// A desk whose network is cut in the middle of its work, for real: the test
// runs in a network namespace of its own, its server on that namespace's
// loopback, and the cable is the loopback itself, taken down and up again.
#include "core/data/Database.h"
#include "core/stores/ReceiptStore.h"
#include "support/PgServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace shouju;
using shouju::test::PgServer;

namespace {

bool setLoopback(bool up)
{
    return QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                                    up ? QStringLiteral("up") : QStringLiteral("down")}) == 0;
}

} // namespace

class TestNetworkDrop : public QObject
{
    Q_OBJECT

    std::unique_ptr<PgServer> m_server;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("SHOUJU_OWN_NETWORK"))
            QSKIP("needs a network namespace of its own (run by ctest under unshare -n)");
        QVERIFY(setLoopback(true));
        m_server = std::make_unique<PgServer>();
    }
    void cleanupTestCase()
    {
        setLoopback(true);
        m_server.reset();
    }

    // The cable is cut between two saves: the save fails within the bound the
    // connection sets (about 10 s of unacknowledged data), says so, and the
    // first save after the cable is back is saved, on a new connection.
    void aSaveOverACutCableFailsWithinTheBound()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        Database db(Database::serverLocation(m_server->newDatabase()));
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QString()};
        const auto save = [&](const QString& name) {
            ReceiptStore store(db.connection());
            ReceiptRecord r;
            r.XinName = name;
            r.DanHao = store.NextDanHao();
            QString number;
            return store.writeNewProposed(r, &stamp, &number);
        };
        QCOMPARE(save(QStringLiteral("甲")).kind, SaveOutcome::Saved);

        QVERIFY(setLoopback(false));
        QElapsedTimer waited;
        waited.start();
        const SaveOutcome cut = save(QStringLiteral("乙"));
        const qint64 took = waited.elapsed();
        QVERIFY(setLoopback(true));
        QCOMPARE(cut.kind, SaveOutcome::Failed);
        QVERIFY2(took < 20000, qPrintable(QString::number(took)));
        QVERIFY2(cut.message.contains(QStringLiteral("连接断开了")), qPrintable(cut.message));
        qInfo("the cut save failed after %lld ms", took);

        db.dropIfServer(); // as the editor does after a failed save: the next one connects anew
        QVERIFY2(db.reopen(nullptr), qPrintable(db.openFailure().description));
        const SaveOutcome again = save(QStringLiteral("乙"));
        QVERIFY2(again.kind == SaveOutcome::Saved, qPrintable(again.message));
        QSqlQuery count(db.connection());
        QVERIFY(count.exec(QStringLiteral("select count(*) from DanBiao")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2); // nothing of the cut save was left behind
    }
};

QTEST_GUILESS_MAIN(TestNetworkDrop)
#include "test_networkdrop.moc"
