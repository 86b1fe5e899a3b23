/*
 * Decides from the command line between a windowed run and a set of console commands, then runs
 * the one chosen. The arguments are parsed before any application object exists, so the kind of
 * application can be chosen first: a plain core application for help, the version, a bad option or
 * the windowless commands, an offscreen GUI application for the commands that paint reports, and a
 * widget application otherwise. Console runs check the data folder and the settings file, then
 * fill an AppContext with the folder, the clock, the server connection text and a console
 * prompter. The first command set, in a fixed order, gets that context; with none, a backup-only
 * start runs. A windowed run instead gives the context a message-box prompter and a receipt
 * printer, then starts the frame window and the event loop.
 */
#include "Version.h"
#include "app/CommandLineOptions.h"
#include "app/BillingCommands.h"
#include "app/ExportCommands.h"
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "app/StartupSequence.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ConsolePrompter.h"
#include "core/base/DataFolder.h"
#include "core/base/IniFile.h"
#include "core/base/Settings.h"
#include "core/data/ServerAccounts.h"
#include "core/data/ServerSchema.h"
#include "core/legacy/LegacyImport.h"
#include "ui/MessageBoxPrompter.h"
#include "ui/SystemReceiptPrinter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <string>
#include <memory>

namespace {

// A run without windows needs no display: it is told apart before the
// application object exists.
bool hasOption(int argc, char* argv[], const char* name)
{
    // The test is a prefix match on each argument after the program name, so "--backup" is also
    // found in an argument such as "--backup=x".
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0)
            return true;
    return false;
}

// The commands that write a report: they paint with fonts, but need no display.
constexpr const char* kReportCommands[] = {"print-pdf",      "fee-report", "book-report",     "day-report",
                                           "arrears",        "statement",  "meal-statement",  "notices",
                                           "fee-publication", "match-payments", "waiver-report"};

// Builds "--" plus each report command's name and asks hasOption, returning true at the first one
// present anywhere in argv.
bool writesReport(int argc, char* argv[])
{
    for (const char* command : kReportCommands)
        if (hasOption(argc, argv, (std::string("--") + command).c_str()))
            return true;
    return false;
}

// These console commands neither paint nor open a window, so a run that matches here gets a plain
// core application.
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
    const QCommandLineOption dataDir = commandline::option(QStringLiteral("data-dir"));
    const QCommandLineOption server = commandline::option(QStringLiteral("server"));
    const QCommandLineOption copyToServer = commandline::option(QStringLiteral("copy-to-server"));
    const QCommandLineOption serverSql = commandline::option(QStringLiteral("server-sql"));
    const QCommandLineOption backupOnly = commandline::option(QStringLiteral("backup"));
    const QCommandLineOption importLegacy = commandline::option(QStringLiteral("import-legacy"));
    const QCommandLineOption replace = commandline::option(QStringLiteral("replace"));
    const QCommandLineOption acceptPartial = commandline::option(QStringLiteral("accept-partial"));
    const QCommandLineOption exportReceipts = commandline::option(QStringLiteral("export-receipts"));
    const QCommandLineOption printPdf = commandline::option(QStringLiteral("print-pdf"));
    const QCommandLineOption fromDate = commandline::option(QStringLiteral("from"));
    const QCommandLineOption toDate = commandline::option(QStringLiteral("to"));
    const QCommandLineOption feeReport = commandline::option(QStringLiteral("fee-report"));
    const QCommandLineOption groupBy = commandline::option(QStringLiteral("by"));
    const QCommandLineOption bookReport = commandline::option(QStringLiteral("book-report"));
    const QCommandLineOption book = commandline::option(QStringLiteral("book"));
    const QCommandLineOption dayReport = commandline::option(QStringLiteral("day-report"));
    const QCommandLineOption dayDate = commandline::option(QStringLiteral("date"));
    const QCommandLineOption cashier = commandline::option(QStringLiteral("cashier"));
    const QCommandLineOption arrears = commandline::option(QStringLiteral("arrears"));
    const QCommandLineOption period = commandline::option(QStringLiteral("period"));
    const QCommandLineOption className = commandline::option(QStringLiteral("class"));
    const QCommandLineOption statement = commandline::option(QStringLiteral("statement"));
    const QCommandLineOption child = commandline::option(QStringLiteral("child"));
    const QCommandLineOption number = commandline::option(QStringLiteral("number"));
    const QCommandLineOption mealStatement = commandline::option(QStringLiteral("meal-statement"));
    const QCommandLineOption month = commandline::option(QStringLiteral("month"));
    const QCommandLineOption notices = commandline::option(QStringLiteral("notices"));
    const QCommandLineOption perPage = commandline::option(QStringLiteral("per-page"));
    const QCommandLineOption due = commandline::option(QStringLiteral("due"));
    const QCommandLineOption feePublication = commandline::option(QStringLiteral("fee-publication"));
    const QCommandLineOption term = commandline::option(QStringLiteral("term"));
    const QCommandLineOption waiverReport = commandline::option(QStringLiteral("waiver-report"));
    const QCommandLineOption matchPayments = commandline::option(QStringLiteral("match-payments"));
    const QCommandLineOption reportFile = commandline::option(QStringLiteral("report"));
    const QCommandLineOption bank = commandline::option(QStringLiteral("bank"));
    // Every name in the shared table is registered with the parser; the locals above are only
    // handles for isSet and value lookups below.
    for (const commandline::OptionEntry& known : commandline::options())
        parser.addOption(commandline::option(known.name));
    // The options are read before the application exists: help, the version
    // and a mistyped option are answered without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // parse, unlike process, reports an unknown option or a missing value by returning false
    // instead of exiting, so the error can be printed once an application exists.
    const bool parsed = parser.parse(arguments);
    const bool answerOnly = !parsed || parser.isSet(QStringLiteral("help")) ||
                            parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version"));
    std::unique_ptr<QCoreApplication> application;
    // The order matters: help and parse errors win over everything, so a mistyped report command
    // still needs no fonts or display.
    if (answerOnly) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else if (writesReport(argc, argv)) {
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

    // The parser's error and the full help text go to stderr, with exit code 1.
    if (!parsed) {
        std::fprintf(stderr, "shouju: %s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 1;
    }
    // process answers --help and --version by printing and exiting; otherwise it returns and the
    // run continues.
    parser.process(app);

    // --server-sql needs no data folder: it asks for the first password on the console and prints
    // a creation script to stdout, or exits with 1 when the password comes back empty.
    if (parser.isSet(serverSql)) {
        ConsolePrompter console;
        const QString first = serveraccounts::firstPassword(&console);
        if (first.isEmpty()) {
            std::fprintf(stderr, "shouju: %s\n", qPrintable(serveraccounts::firstPasswordMissing()));
            return 1;
        }
        std::fputs(serverschema::creationScript(first).toUtf8().constData(), stdout);
        return 0;
    }
    const QString folder =
        chooseDataFolder(parser.value(dataDir), QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // Report commands are checked here by name on the parsed options, not by the raw argv prefixes
    // used to choose the application.
    bool report = parser.isSet(exportReceipts);
    for (const char* command : kReportCommands)
        report = report || parser.isSet(QString::fromLatin1(command));
    // A mistyped folder of an export is said, never made.
    if (report && !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "shouju: the data folder %s does not exist\n", qPrintable(folder));
        return 1;
    }
    if (const Status made = ensurePrivateFolder(folder); !made) {
        std::fprintf(stderr, "shouju: cannot create the data folder %s\n", qPrintable(folder));
        return 1;
    }

    // --backup is left out here: it still reaches the console branch below, but skips the settings
    // check.
    const bool windowless = report || parser.isSet(importLegacy) || parser.isSet(copyToServer);
    // Every mode reads the settings as the start does: a file the start
    // refuses gives no report with the wrong titles.
    if (windowless) {
        if (const QString problem = IniFile(folder + QStringLiteral("/设置.ini")).problem(); !problem.isEmpty()) {
            std::fprintf(stderr, "shouju: %s\n", qPrintable(problem));
            return 1;
        }
    }
    // Turns an option into nullopt when it is absent and into its text when present, so a command
    // can tell "not given" from "given as empty".
    const auto given = [&parser](const QCommandLineOption& option) {
        return parser.isSet(option) ? OptionalText(parser.value(option)) : std::nullopt;
    };

    SystemClock clock;
    AppContext ctx;
    // A --server value overrides the server connection read from 设置.ini; both are trimmed.
    ctx.serverConnInfo =
        parser.isSet(server)
            ? parser.value(server).trimmed()
            : ReadSetting(setting::kDatabase, setting::kServer, folder + QStringLiteral("/设置.ini"))
                  .trimmed();
    ctx.setProgramFolder(folder);
    ctx.clock = &clock;
    // The console prompter lives only inside this block, and every path in it returns, so
    // ctx.prompter is never used after the prompter is gone.
    if (windowless || parser.isSet(backupOnly)) {
        ConsolePrompter console;
        ctx.prompter = &console;
        // The commands are tried in this fixed order and the first one set wins; any other command
        // on the same line is ignored.
        if (parser.isSet(importLegacy))
            return importCommand(ctx, parser.value(importLegacy), parser.isSet(replace),
                                 parser.isSet(acceptPartial));
        if (parser.isSet(exportReceipts))
            return exportReceiptsCommand(ctx, parser.value(exportReceipts), given(fromDate),
                                         given(toDate));
        if (parser.isSet(copyToServer))
            return copyToServerCommand(ctx, parser.value(copyToServer));
        if (parser.isSet(feeReport))
            return feeReportCommand(ctx, parser.value(feeReport), given(fromDate), given(toDate),
                                    parser.value(groupBy));
        if (parser.isSet(dayReport))
            return dayReportCommand(ctx, parser.value(dayReport), parser.value(dayDate), parser.value(cashier),
                                    parser.isSet(cashier));
        if (parser.isSet(arrears))
            return arrearsCommand(ctx, parser.value(arrears), parser.value(period), parser.value(className));
        if (parser.isSet(mealStatement))
            return mealStatementCommand(ctx, parser.value(mealStatement), parser.value(month));
        if (parser.isSet(notices))
            return noticesCommand(ctx, parser.value(notices), parser.value(period), parser.value(className),
                                  given(perPage), given(due));
        if (parser.isSet(matchPayments))
            return matchPaymentsCommand(ctx, parser.value(matchPayments), parser.value(reportFile), parser.value(bank));
        if (parser.isSet(waiverReport))
            return waiverReportCommand(ctx, parser.value(waiverReport), parser.value(term));
        if (parser.isSet(feePublication))
            return feePublicationCommand(ctx, parser.value(feePublication), parser.value(term));
        if (parser.isSet(statement))
            return statementCommand(ctx, parser.value(statement), parser.value(child), parser.value(number),
                                    given(fromDate), given(toDate));
        if (parser.isSet(bookReport))
            return bookReportCommand(ctx, parser.value(bookReport), parser.value(book), given(fromDate),
                                     given(toDate));
        if (parser.isSet(printPdf))
            return printPdfCommand(ctx, parser.value(printPdf), given(fromDate), given(toDate));
        // With no command, only the data folder and today's backup are handled. The exit code is 1
        // when the start stopped, 0 when the backup was made, and 2 when it ran but made no
        // backup.
        const StartupResult result = runStartupSequence(ctx, StartupScope::BackupOnly);
        return result.stop ? 1 : result.databaseBackedUp ? 0 : 2;
    }

    setUpScreens();
    MessageBoxPrompter prompter;
    // The printer reads ctx.settingsPath through the lambda each time, so it sees the path the
    // start sets later, not the value at this point.
    SystemReceiptPrinter printer([&ctx] { return ctx.settingsPath; });
    ctx.prompter = &prompter;
    ctx.printer = &printer;

    FrameWindow frame(ctx);
    // Queued so exit runs from the event loop: a direct QCoreApplication::exit before exec has
    // started does nothing, while a queued call waits until the loop runs.
    QObject::connect(&frame, &FrameWindow::ended, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // A failed start returns 1 without entering the event loop.
    if (!frame.start())
        return 1;
    return QApplication::exec();
}
