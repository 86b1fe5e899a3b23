// The windowless commands never write over what they must not, read the
// settings as the start does, and take only the dates they ask for.
#include "core/base/IniFile.h"
#include "core/base/Settings.h"
#include "support/TempDataDir.h"
#include "ui/ReportOutput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace shouju;
using namespace shouju::test;

namespace {

// What one run of the program left: its exit code and everything it printed.
struct Run
{
    // Stays -1 when the process did not exit normally, so checks for 0 or 1 fail on a crash.
    int exitCode = -1;
    QString said;
};

Run runProgram(const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY and WAYLAND_DISPLAY the program has no display to open, so each command runs
    // as it would without a desktop.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHOUJU_EXE), arguments);
    // Waits at most 120 seconds; output is read only after that.
    program.waitForFinished(120000);
    Run run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    // Standard output first, then standard error, decoded as UTF-8; tests search it for the
    // expected reason.
    run.said = QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    return run;
}

// A started data folder with one receipt of 2025-02-02.
void prepare(TempDataDir& data)
{
    // A --backup run against the folder must exit 0 before the receipt row is written straight
    // into the database.
    QCOMPARE(runProgram({QStringLiteral("--data-dir"), data.ctx.programFolder, QStringLiteral("--backup")}).exitCode, 0);
    execSql(data.ctx.databasePath,
            QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, BanJi, fei1, zongE, DXzongE) "
                           "values ('00001', '2025-02-02', '张三', '大班', '300', '300', '叁佰元')"));
}

// Each writing command with what else it needs, the file last.
QList<QStringList> writingCommands()
{
    // The command flag comes last so each caller can append the output path right after it.
    return {
        {QStringLiteral("--from"), QStringLiteral("2025-02-01"), QStringLiteral("--export-receipts")},
        {QStringLiteral("--from"), QStringLiteral("2025-02-01"), QStringLiteral("--print-pdf")},
        {QStringLiteral("--from"), QStringLiteral("2025-02-01"), QStringLiteral("--to"), QStringLiteral("2025-02-28"),
         QStringLiteral("--fee-report")},
        {QStringLiteral("--date"), QStringLiteral("2025-02-02"), QStringLiteral("--day-report")},
        {QStringLiteral("--book-report")},
        {QStringLiteral("--period"), QStringLiteral("全部"), QStringLiteral("--arrears")},
        {QStringLiteral("--child"), QStringLiteral("张三"), QStringLiteral("--from"), QStringLiteral("2025-02-01"),
         QStringLiteral("--to"), QStringLiteral("2025-02-28"), QStringLiteral("--statement")},
        {QStringLiteral("--month"), QStringLiteral("2025-02"), QStringLiteral("--meal-statement")},
    };
}

} // namespace

// Runs the built program as a separate process for each command, so every check sees what a
// command line typed by the office would produce.
class TestCommandSafety : public QObject
{
    Q_OBJECT

private slots:
    // Every command against every output it must refuse: exit 1, a reason,
    // and the data folder exactly as it was.
    void hostileOutputsAreRefused_data()
    {
        QTest::addColumn<QString>("target"); // relative to the data folder, "!" an absolute path; "@" the suffix
        QTest::addColumn<QString>("reason");
        // The reason column is searched for in the output; an empty reason matches any output, so
        // these rows check only the exit code and the untouched folder.
        QTest::newRow("the database") << "ysu.dat"
                                      << "";
        QTest::newRow("the database's -wal") << "ysu.dat-wal"
                                             << "";
        QTest::newRow("the settings") << "设置.ini"
                                      << "";
        QTest::newRow("a file in the backups") << "数据备份/report.@"
                                               << "数据备份";
        QTest::newRow("a file among the photos") << "图片/report.@"
                                                 << "图片";
        // link.pdf and link.xlsx are symbolic links to the database, made in the test; the refusal
        // names the database they point to.
        QTest::newRow("a link to the database") << "link.@"
                                                << "ysu.dat";
        QTest::newRow("a folder") << "folder.@"
                                  << "是一个文件夹";
        QTest::newRow("a missing folder") << "missing/report.@"
                                          << "不存在";
        QTest::newRow("a wrong suffix") << "report.txt"
                                        << "只能存为";
        // The leading ! is dropped, giving an absolute path under /proc.
        QTest::newRow("where nothing can be made") << "!/proc/report.@"
                                                   << "/proc/report";
    }
    void hostileOutputsAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        TempDataDir data;
        prepare(data);
        // Both suffixes are made because @ becomes xlsx for --export-receipts and pdf for every
        // other command.
        QVERIFY(QFile::link(data.ctx.databasePath, data.path(QStringLiteral("link.pdf"))));
        QVERIFY(QFile::link(data.ctx.databasePath, data.path(QStringLiteral("link.xlsx"))));
        QVERIFY(QDir().mkpath(data.path(QStringLiteral("folder.pdf"))));
        QVERIFY(QDir().mkpath(data.path(QStringLiteral("folder.xlsx"))));
        // Taken after the links and folders are made, so only what the commands change counts.
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
        for (QStringList arguments : writingCommands()) {
            const QString suffix = arguments.last() == QStringLiteral("--export-receipts") ? QStringLiteral("xlsx")
                                                                                          : QStringLiteral("pdf");
            // E.g. 数据备份/report.@ for --fee-report becomes 数据备份/report.pdf inside the data folder.
            QString path = QString(target).replace(u'@', suffix);
            path = path.startsWith(u'!') ? path.mid(1) : data.path(path);
            arguments << path << QStringLiteral("--data-dir") << data.ctx.programFolder;
            const Run run = runProgram(arguments);
            // Each failure prints the full command line and what the program said.
            QVERIFY2(run.exitCode == 1, qPrintable(arguments.join(u' ') + u'\n' + run.said));
            QVERIFY2(run.said.contains(reason), qPrintable(arguments.join(u' ') + u'\n' + run.said));
            // Checked after every command, so one that writes anything is caught at once.
            QCOMPARE(folderContents(data.ctx.programFolder), before);
        }
    }

    // The save dialogs hold to the same rules: a name without its suffix gets
    // it, the data folder's own files and folders are refused with the reason.
    void theSaveDialogsRefuseTheSameFiles_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("used"); // empty: refused
        QTest::newRow("a report") << "report.pdf"
                                  << "report.pdf";
        QTest::newRow("no suffix") << "report"
                                   << "report.pdf";
        // A name that only begins like the database is an ordinary file, accepted as chosen.
        QTest::newRow("the database") << "ysu.dat.pdf"
                                      << "ysu.dat.pdf";
        // A name without .pdf gets it, so ysu.dat is saved as ysu.dat.pdf rather than refused.
        QTest::newRow("the database, named as it is") << "ysu.dat"
                                                      << "ysu.dat.pdf";
        QTest::newRow("the backups") << "数据备份/report.pdf"
                                     << "";
        QTest::newRow("a link to the settings") << "link.pdf"
                                                << "";
        // Links that point at each other are accepted as chosen, not refused.
        QTest::newRow("links in a circle") << "loop.pdf"
                                           << "loop.pdf";
    }
    void theSaveDialogsRefuseTheSameFiles()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, used);
        TempDataDir data;
        // Only a database and the backup folder are made; no program run is needed for the dialog.
        data.createDatabase();
        QVERIFY(QDir().mkpath(data.ctx.backupFolder()));
        QVERIFY(QFile::link(data.ctx.settingsPath, data.path(QStringLiteral("link.pdf"))));
        // loop2.pdf points at loop.pdf and loop.pdf at loop2.pdf, so neither resolves.
        QVERIFY(QFile::link(data.path(QStringLiteral("loop.pdf")), data.path(QStringLiteral("loop2.pdf"))));
        QVERIFY(QFile::link(data.path(QStringLiteral("loop2.pdf")), data.path(QStringLiteral("loop.pdf"))));
        // The queued path answers the save dialog in place of a person.
        data.prompter.files.enqueue(data.path(chosen));
        const QString path =
            chooseOutputFile(data.ctx, QStringLiteral("存为PDF"), QStringLiteral("r.pdf"), QStringLiteral("PDF 文件 (*.pdf)"));
        QCOMPARE(path, used.isEmpty() ? QString() : data.path(used));
        // A refusal shows exactly one message and an accepted name shows none.
        QCOMPARE(data.prompter.messages.size(), used.isEmpty() ? 1 : 0);
        if (used.isEmpty())
            QVERIFY(data.prompter.messages.first().startsWith(QStringLiteral("没有存：")));
    }

    // An office's own "X.pdf.tmp" beside the report is its own file: left as it is.
    void anOfficesTemporaryFileIsLeftAlone()
    {
        TempDataDir data;
        prepare(data);
        // Reports are written outside the data folder, beside a .tmp file the test owns.
        QTemporaryDir elsewhere;
        for (const QString& name : {QStringLiteral("r.pdf"), QStringLiteral("r.xlsx")}) {
            const QString report = elsewhere.filePath(name);
            // The .tmp name is the report's name plus .tmp, with known contents to compare
            // afterwards.
            QFile own(report + QStringLiteral(".tmp"));
            QVERIFY(own.open(QIODevice::WriteOnly));
            own.write("the office's own notes");
            own.close();
            const Run run = runProgram({QStringLiteral("--data-dir"), data.ctx.programFolder, QStringLiteral("--fee-report"),
                                        report, QStringLiteral("--from"), QStringLiteral("2025-02-01"),
                                        QStringLiteral("--to"), QStringLiteral("2025-02-28")});
            QVERIFY2(run.exitCode == 0, qPrintable(run.said));
            QVERIFY(QFileInfo(report).size() > 0);
            QVERIFY(own.open(QIODevice::ReadOnly));
            QCOMPARE(own.readAll(), QByteArray("the office's own notes"));
            own.close();
        }
        // Hidden entries are listed too, so any dot-file left behind would show up beside the four
        // expected names.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), // no temporary of ours left
                 (QStringList{"r.pdf", "r.pdf.tmp", "r.xlsx", "r.xlsx.tmp"}));
    }

    // A value that is not the kind asked for is refused, never read as another day.
    void datesOfTheWrongKindAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("a month for a day") << QStringList{"--day-report", "@.pdf", "--date", "2026-09"};
        QTest::newRow("months for a range") << QStringList{"--fee-report", "@.pdf", "--from", "2025-02", "--to", "2025-02"};
        QTest::newRow("a negative year") << QStringList{"--meal-statement", "@.pdf", "--month", "-2026-09"};
        // An empty value after --to or --from must be refused like a malformed one.
        QTest::newRow("an empty end") << QStringList{"--export-receipts", "@.csv", "--to", ""};
        QTest::newRow("an empty start") << QStringList{"--print-pdf", "@.pdf", "--from", ""};
        QTest::newRow("a two-digit year") << QStringList{"--book-report", "@.pdf", "--from", "25-2-1"};
        QTest::newRow("a day that is none") << QStringList{"--statement", "@.pdf", "--child", "张三", "--from",
                                                           "2025-02-30", "--to", "2025-03-01"};
    }
    void datesOfTheWrongKindAreRefused()
    {
        QFETCH(QStringList, arguments);
        TempDataDir data;
        prepare(data);
        // Every @ becomes the out path given by data.path, e.g. @.pdf becomes that path with .pdf
        // appended.
        arguments.replaceInStrings(QStringLiteral("@"), data.path(QStringLiteral("out")));
        const Run run = runProgram(arguments + QStringList{QStringLiteral("--data-dir"), data.ctx.programFolder});
        QVERIFY2(run.exitCode == 1, qPrintable(run.said));
        // Every refusal here is expected to show an example of the wanted form, found by the words
        // such as.
        QVERIFY2(run.said.contains(QStringLiteral("such as")), qPrintable(run.said));
        // No file beginning with out may appear in the program folder, so nothing was written
        // before the date was refused.
        QVERIFY(QDir(data.ctx.programFolder).entryList({QStringLiteral("out*")}).isEmpty());
    }

    // A settings file the start refuses gives no report with made-up titles either.
    void aSettingsFileTheStartRefusesStopsEveryCommand()
    {
        TempDataDir data;
        prepare(data);
        QFile settings(data.ctx.settingsPath);
        QVERIFY(settings.open(QIODevice::Append));
        settings.write("\r\n[主设置]\r\n单位名称1=阳光幼儿园\r\n"); // UTF-8 among GBK lines
        settings.close();
        // Confirms the appended lines really make the file unreadable to IniFile before any
        // command is run.
        QVERIFY(!IniFile(data.ctx.settingsPath).problem().isEmpty());
        for (QStringList arguments : writingCommands()) {
            arguments << data.path(arguments.last() == QStringLiteral("--export-receipts") ? QStringLiteral("r.xlsx")
                                                                                          : QStringLiteral("r.pdf"))
                      << QStringLiteral("--data-dir") << data.ctx.programFolder;
            const Run run = runProgram(arguments);
            QVERIFY2(run.exitCode == 1, qPrintable(arguments.join(u' ') + u'\n' + run.said));
            // Every command must stop with a message naming UTF-8, not print a report.
            QVERIFY2(run.said.contains(QStringLiteral("UTF-8")), qPrintable(run.said));
        }
    }

    // Margins and a font size beyond any paper are kept within range and named;
    // the receipt's texts stay on the page.
    void extremeLayoutSettingsAreKeptInRange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // 1e300 and -1e300 for the margins and 1e9 for the font size, beyond any paper.
        QTest::newRow("left margin") << setting::kLeftMargin << "1e300";
        QTest::newRow("top margin") << setting::kTopMargin << "-1e300";
        QTest::newRow("font size") << setting::kFontSize << "1e9";
    }
    void extremeLayoutSettingsAreKeptInRange()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        TempDataDir data;
        prepare(data);
        // The extreme value is written into the main section of the settings file before the run.
        QVERIFY(WriteSetting(setting::kMain, key, value, data.ctx.settingsPath));
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("r.pdf"));
        const Run run = runProgram({QStringLiteral("--data-dir"), data.ctx.programFolder, QStringLiteral("--print-pdf"),
                                    pdf, QStringLiteral("--from"), QStringLiteral("2025-02-02")});
        // The run must still succeed: the value is kept within range and reported, not fatal.
        QVERIFY2(run.exitCode == 0, qPrintable(run.said));
        QVERIFY2(run.said.contains(QStringLiteral("[主设置] %1 = %2 is outside").arg(key, value)), qPrintable(run.said));
        QProcess text;
        // pdftotext must be on the PATH; - sends the extracted text to standard output.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        // Both the child's name and the receipt number 00001 must be on the page.
        QVERIFY2(page.contains(QStringLiteral("张三")) && page.contains(QStringLiteral("00001")), qPrintable(page));
    }
};

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCommandSafety)
#include "test_commandsafety.moc"
