#include "Version.h"
#include "app/DataFolder.h"
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "common/AppContext.h"
#include "common/Settings.h"
#include "data/ServerSchema.h"
#include "common/Clock.h"
#include "app/ExportCommands.h"
#include "app/LegacyImport.h"
#include "app/StartupSequence.h"
#include "common/ConsolePrompter.h"
#include "common/MessageBoxPrompter.h"
#include "receipts/SystemReceiptPrinter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A run without windows needs no display: it is told apart before the
// application object exists.
bool hasOption(int argc, char* argv[], const char* name)
{
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return true;
    return false;
}

bool runsWithoutWindows(int argc, char* argv[])
{
    return hasOption(argc, argv, "--backup") || hasOption(argc, argv, "--import-legacy") ||
           hasOption(argc, argv, "--export-receipts") || hasOption(argc, argv, "--copy-to-server") ||
           hasOption(argc, argv, "--server-sql");
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace shouju;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fee receipts and the register of children."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder of the database, settings, backups and photos."),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Use the register on this PostgreSQL server (a libpq connection string, e.g. "
                       "\"host=db port=5432 dbname=shouju user=clerk\"; the password in ~/.pgpass) instead of "
                       "the setting [数据库] 服务器 and of the data folder's ysu.dat."),
        QStringLiteral("CONNINFO"));
    parser.addOption(server);
    const QCommandLineOption copyToServer(
        QStringLiteral("copy-to-server"),
        QStringLiteral("Copy the data folder's database into a new, empty database on this PostgreSQL server "
                       "(keys kept), print a summary and end; refuses a server database that holds rows."),
        QStringLiteral("CONNINFO"));
    parser.addOption(copyToServer);
    const QCommandLineOption serverSql(
        QStringLiteral("server-sql"),
        QStringLiteral("Print the SQL that gives a new PostgreSQL database the program's tables, for an "
                       "administrator to run where the program's users may not create tables."));
    parser.addOption(serverSql);
    const QCommandLineOption backupOnly(
        QStringLiteral("backup"),
        QStringLiteral("Check the database and take today's backup as a start does, then end without windows. "
                       "Exit code 0: backup taken; 2: no backup taken (see the error log); 1: the database "
                       "cannot be used as it is."));
    parser.addOption(backupOnly);
    const QCommandLineOption importLegacy(
        QStringLiteral("import-legacy"),
        QStringLiteral("Convert an office's old Access database (ysu.dat) into the data folder without windows: "
                       "progress on standard error, the summary on standard output; exit code 0 on success."),
        QStringLiteral("FILE"));
    parser.addOption(importLegacy);
    const QCommandLineOption replace(
        QStringLiteral("replace"),
        QStringLiteral("With --import-legacy: replace a database that already holds receipts or children "
                       "(it is kept in 数据备份 first)."));
    parser.addOption(replace);
    const QCommandLineOption acceptPartial(
        QStringLiteral("accept-partial"),
        QStringLiteral("With --import-legacy: when a damaged old file gives fewer rows than it counts, import the "
                       "rows it gives (the counts are kept in the summary and the activity log)."));
    parser.addOption(acceptPartial);
    const QCommandLineOption exportReceipts(
        QStringLiteral("export-receipts"),
        QStringLiteral("Write the receipts (all, or those dated --from .. --to) to an Excel workbook (.xlsx) or "
                       "CSV file, without windows."),
        QStringLiteral("FILE"));
    const QCommandLineOption printPdf(
        QStringLiteral("print-pdf"),
        QStringLiteral("Write the receipts (all, or those dated --from .. --to) into one PDF, one per page, "
                       "without windows."),
        QStringLiteral("FILE"));
    const QCommandLineOption fromDate(QStringLiteral("from"), QStringLiteral("First receipt date (2026-03-01)."),
                                      QStringLiteral("DATE"));
    const QCommandLineOption toDate(QStringLiteral("to"), QStringLiteral("Last receipt date (2026-03-31)."),
                                    QStringLiteral("DATE"));
    const QCommandLineOption feeReport(
        QStringLiteral("fee-report"),
        QStringLiteral("Write what came in from --from to --to, grouped --by month, class or child, as a PDF "
                       "(A4) or an Excel workbook (.xlsx), without windows."),
        QStringLiteral("FILE"));
    const QCommandLineOption groupBy(QStringLiteral("by"),
                                     QStringLiteral("With --fee-report: month (the default), class or child."),
                                     QStringLiteral("GROUPING"), QStringLiteral("month"));
    const QCommandLineOption bookReport(
        QStringLiteral("book-report"),
        QStringLiteral("Write the reconciliation of the receipt books (every number with its state, counts and "
                       "totals per state) as a PDF (A4) or an Excel workbook (.xlsx), without windows; with "
                       "--from/--to only the numbers first saved in that period."),
        QStringLiteral("FILE"));
    const QCommandLineOption book(QStringLiteral("book"),
                                  QStringLiteral("With --book-report: one number range (00001-00050) instead of every "
                                                 "registered book."),
                                  QStringLiteral("FIRST-LAST"));
    parser.addOptions({exportReceipts, printPdf, feeReport, groupBy, bookReport, book, fromDate, toDate});
    // The options are read before the application exists: help, the version
    // and a mistyped option are answered without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool parsed = parser.parse(arguments);
    const bool answerOnly = !parsed || parser.isSet(QStringLiteral("help")) ||
                            parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version"));
    std::unique_ptr<QCoreApplication> application;
    if (answerOnly) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else if (hasOption(argc, argv, "--print-pdf") || hasOption(argc, argv, "--fee-report") ||
               hasOption(argc, argv, "--book-report")) {
        // Painting receipts needs fonts, not a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
        installFontSubstitutions();
    } else if (runsWithoutWindows(argc, argv)) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        application = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("shouju"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch));

    if (!parsed) {
        std::fprintf(stderr, "shouju: %s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 1;
    }
    parser.process(app);

    if (parser.isSet(serverSql)) {
        std::fputs(serverschema::creationScript().toUtf8().constData(), stdout);
        return 0;
    }
    const QString folder =
        chooseDataFolder(parser.value(dataDir), QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // A mistyped folder of an export is said, never made.
    if ((parser.isSet(exportReceipts) || parser.isSet(printPdf) || parser.isSet(feeReport) ||
         parser.isSet(bookReport)) &&
        !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "shouju: the data folder %s does not exist\n", qPrintable(folder));
        return 1;
    }
    if (const Status made = ensurePrivateFolder(folder); !made) {
        std::fprintf(stderr, "shouju: cannot create the data folder %s\n", qPrintable(folder));
        return 1;
    }

    SystemClock clock;
    AppContext ctx;
    ctx.serverConnInfo =
        parser.isSet(server)
            ? parser.value(server).trimmed()
            : ReadSetting(setting::kDatabase, setting::kServer, kSettingBufferSize, folder + QStringLiteral("/设置.ini"))
                  .trimmed();
    ctx.setProgramFolder(folder);
    ctx.clock = &clock;
    if (parser.isSet(importLegacy) || parser.isSet(backupOnly) || parser.isSet(exportReceipts) ||
        parser.isSet(printPdf) || parser.isSet(feeReport) || parser.isSet(bookReport) ||
        parser.isSet(copyToServer)) {
        ConsolePrompter console;
        ctx.prompter = &console;
        if (parser.isSet(importLegacy))
            return importCommand(ctx, parser.value(importLegacy), parser.isSet(replace),
                                 parser.isSet(acceptPartial));
        if (parser.isSet(exportReceipts))
            return exportReceiptsCommand(ctx, parser.value(exportReceipts), parser.value(fromDate),
                                         parser.value(toDate));
        if (parser.isSet(copyToServer))
            return copyToServerCommand(ctx, parser.value(copyToServer));
        if (parser.isSet(feeReport))
            return feeReportCommand(ctx, parser.value(feeReport), parser.value(fromDate), parser.value(toDate),
                                    parser.value(groupBy));
        if (parser.isSet(bookReport))
            return bookReportCommand(ctx, parser.value(bookReport), parser.value(book), parser.value(fromDate),
                                     parser.value(toDate));
        if (parser.isSet(printPdf))
            return printPdfCommand(ctx, parser.value(printPdf), parser.value(fromDate), parser.value(toDate));
        const StartupResult result = runStartupSequence(ctx, StartupScope::BackupOnly);
        return result.stop ? 1 : result.databaseBackedUp ? 0 : 2;
    }

    setUpScreens();
    MessageBoxPrompter prompter;
    SystemReceiptPrinter printer;
    ctx.prompter = &prompter;
    ctx.printer = &printer;

    FrameWindow frame(ctx);
    QObject::connect(&frame, &FrameWindow::ended, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    if (!frame.start())
        return 1;
    return QApplication::exec();
}
