#include "Version.h"
#include "app/DataFolder.h"
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/MessageBoxPrompter.h"
#include "receipts/SystemReceiptPrinter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char* argv[])
{
    using namespace shouju;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shouju"));
    QApplication::setApplicationDisplayName(QStringLiteral("收费收据管理"));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fee receipts and the register of children."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder of the database, settings, backups and photos."),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(app);

    const QString folder =
        chooseDataFolder(parser.value(dataDir), QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (const Status made = ensurePrivateFolder(folder); !made) {
        std::fprintf(stderr, "shouju: cannot create the data folder %s\n", qPrintable(folder));
        return 1;
    }

    installFontSubstitutions();
    SystemClock clock;
    MessageBoxPrompter prompter;
    SystemReceiptPrinter printer;
    AppContext ctx;
    ctx.setProgramFolder(folder);
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    ctx.printer = &printer;

    FrameWindow frame(ctx);
    frame.start();
    return QApplication::exec();
}
