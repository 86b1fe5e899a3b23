/*
 * Checks ErrLog, which writes only the last failure recorded in an ActionErrors, together with the
 * form name and a timestamp from the test clock, appending it to a log file in GBK. The three
 * tests cover nothing pending, two successive entries, and a path whose folder does not exist.
 */
#include "core/base/ErrLog.h"
#include "core/text/Gbk.h"
#include "support/TempDataDir.h"

#include <QFile>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

class TestErrLog : public QObject
{
    Q_OBJECT

private slots:
    void nothingPendingWritesNothing()
    {
        TempDataDir data;
        // An ActionErrors with no failure must not even create the file.
        ErrLog(data.ctx.logPath, QStringLiteral("edit"), ActionErrors{}, data.clock.now());
        QVERIFY(!QFile::exists(data.ctx.logPath));
    }

    void entriesAreAppendedInTheCodePage()
    {
        TempDataDir data;
        // The log path is built from programFolder.
        QCOMPARE(data.ctx.logPath, data.ctx.programFolder + QStringLiteral("/eErrLog.log"));
        ActionErrors first;
        first.fail(53, QStringLiteral("ignored, a later step failed too"));
        first.fail(3021, QStringLiteral("没找到此ID"));
        ErrLog(data.ctx.logPath, QStringLiteral("frmLoginadmin"), first, data.clock.now());
        ActionErrors second;
        second.fail(75, QStringLiteral("line one\r\nline two"));
        ErrLog(data.ctx.logPath, QStringLiteral("edit"), second, data.clock.now());

        // Each entry starts with CRLF rather than ending with one, so the file begins with a line
        // break and has none at its end. The description's own CRLF is kept inside its entry. Both
        // entries share one timestamp because the test clock does not advance between calls.
        const QString expected =
            QStringLiteral("\r\n2026-03-05 09:04:07 ：frmLoginadmin 错误号：3021 描述：没找到此ID"
                           "\r\n2026-03-05 09:04:07 ：edit 错误号：75 描述：line one\r\nline two");
        QCOMPARE(data.readFile(QStringLiteral("eErrLog.log")), toGbk(expected));
        // Neither group nor others may read the log.
        QCOMPARE(QFile::permissions(data.ctx.logPath) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void anUnwritableLogIsSilent()
    {
        TempDataDir data;
        ActionErrors errors;
        errors.fail(1, QStringLiteral("x"));
        // The parent folder is absent. ErrLog must not create the file and must raise nothing the
        // test would see.
        ErrLog(data.path(QStringLiteral("missing/eErrLog.log")), QStringLiteral("edit"), errors,
               data.clock.now());
        QVERIFY(!QFile::exists(data.path(QStringLiteral("missing/eErrLog.log"))));
    }
};

QTEST_GUILESS_MAIN(TestErrLog)
#include "test_errlog.moc"
