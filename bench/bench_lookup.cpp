// The receipt editor's name look-up with a register of 10,000 children: one
// keystroke's look-up plus list fill, against the bare SQL query on the same file.

#include "LookupBench.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/data/Templates.h"
#include "ui/ScreenRegistry.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace shouju;
using namespace shouju::bench;

int main(int argc, char* argv[])
{
    // Always offscreen, whatever the environment already sets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int children = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir dir;
    SystemClock clock;
    NullPrompter prompter;
    AppContext ctx;
    ctx.setProgramFolder(dir.path());
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    // The template file has to exist before fillRegister adds the children to it.
    templates::writeDatabaseTemplate(ctx.databasePath);
    fillRegister(ctx.databasePath, children);

    ScreenRegistry screens;
    ReceiptEditor editor(ctx, screens);
    editor.load();
    editor.show();
    // Lets the shown editor handle its pending events before its name field is looked up and typed
    // into.
    QCoreApplication::processEvents();
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("XinName_0"));

    {
        // Where the time of listing everyone goes: the store's read alone.
        Database db(ctx.databasePath);
        db.open(nullptr);
        ChildStore store(db.connection());
        QElapsedTimer timer;
        timer.start();
        // Forty reads of the whole register with an empty key, averaged, with no editor or
        // painting involved.
        for (int r = 0; r < 40; ++r)
            store.lookup(QString());
        std::printf("store read of everyone: %.2f ms\n", timer.nsecsElapsed() / 1e6 / 40);
    }
    std::printf("name look-up, %d children in the register\n", children);
    std::printf("%-10s %8s %12s %12s %8s %14s\n", "typed", "lines", "editor ms", "bare SQL ms", "ratio",
                "of it painting");
    const int rounds = 40;
    // The empty text comes last and is printed as "(all)"; it lists the whole register.
    for (const QString& text : {QStringLiteral("w"), QStringLiteral("wz"), QStringLiteral("王"),
                                QStringLiteral("王子"), QStringLiteral("zx"), QStringLiteral("")}) {
        const LookupFigures f = measureLookup(name, ctx.databasePath, text, rounds);
        // The ratio is the editor's time over the bare query's, so 1.00 would mean the screen adds
        // nothing.
        std::printf("%-10s %8d %12.2f %12.2f %8.2f %14.2f\n", text.isEmpty() ? "(all)" : qPrintable(text), f.rows,
                    f.editorMs, f.bareMs, f.editorMs / f.bareMs, f.paintingMs);
    }
    return 0;
}
