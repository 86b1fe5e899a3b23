// The receipt editor's name look-up with a register of 10,000 children: one
// keystroke's look-up plus list fill, against the bare SQL query on the same file.

#include "BenchSupport.h"
#include "app/ScreenRegistry.h"
#include "children/ChildStore.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Templates.h"
#include "receipts/Pinyin.h"
#include "receipts/ReceiptEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace shouju;
using namespace shouju::bench;

namespace {

void fillRegister(const QString& path, int children)
{
    Database db(path);
    db.open(nullptr);
    QSqlDatabase conn = db.connection();
    Transaction transaction(conn);
    QSqlQuery query(conn);
    query.prepare(QStringLiteral("insert into you (XieHao, XinName, XinNamePY, BanJi) values (?, ?, ?, ?)"));
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < children; ++i) {
        QString name = kSurnames[random->bounded(kSurnames.size())];
        const int given = 1 + random->bounded(2);
        for (int g = 0; g < given; ++g)
            name += kGiven[random->bounded(kGiven.size())];
        query.addBindValue(QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')));
        query.addBindValue(name);
        query.addBindValue(storedInitials(name));
        query.addBindValue(kClasses[random->bounded(kClasses.size())]);
        query.exec();
    }
    transaction.commit();
}

// The same query through the bare library, every row read.
double bareQueryMs(const QString& path, const QString& text, int rounds, int* rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql =
        text.isEmpty() ? QByteArray("select XinName, BanJi from you")
                       : QByteArray("select XinName, BanJi from you where XinName like ?1 escape '\\' "
                                    "or XinNamePY like ?1 escape '\\' order by XinName desc");
    const QByteArray pattern = dialect::containsPattern(text).toUtf8();
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        if (!text.isEmpty())
            sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
        *rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            sqlite3_column_text(statement, 0);
            sqlite3_column_text(statement, 1);
            ++*rows;
        }
        sqlite3_finalize(statement);
    }
    const double ms = timer.nsecsElapsed() / 1e6 / rounds;
    sqlite3_close(db);
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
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
    templates::writeDatabaseTemplate(ctx.databasePath);
    fillRegister(ctx.databasePath, children);

    ScreenRegistry screens;
    ReceiptEditor editor(ctx, screens);
    editor.load();
    editor.show();
    QCoreApplication::processEvents();
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("XinName_0"));

    {
        // Where the time of listing everyone goes: the store's read alone.
        Database db(ctx.databasePath);
        db.open(nullptr);
        ChildStore store(db.connection());
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < 40; ++r)
            store.lookup(QString());
        std::printf("store read of everyone: %.2f ms\n", timer.nsecsElapsed() / 1e6 / 40);
    }
    std::printf("name look-up, %d children in the register\n", children);
    std::printf("%-10s %8s %12s %12s %8s %14s\n", "typed", "lines", "editor ms", "bare SQL ms", "ratio",
                "of it painting");
    const int rounds = 40;
    for (const QString& text : {QStringLiteral("w"), QStringLiteral("wz"), QStringLiteral("王"),
                                QStringLiteral("王子"), QStringLiteral("zx"), QStringLiteral("")}) {
        int rows = 0;
        const double bare = bareQueryMs(ctx.databasePath, text, rounds, &rows);
        std::vector<double> samples;
        std::vector<double> painting;
        for (int r = 0; r < rounds; ++r) {
            name->setText(QStringLiteral("#")); // a text that lists nothing, so each round is a change
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            name->setText(text);
            const qint64 lookedUp = timer.nsecsElapsed();
            QCoreApplication::processEvents(); // the list lays out and paints its lines
            samples.push_back(timer.nsecsElapsed() / 1e6);
            painting.push_back((timer.nsecsElapsed() - lookedUp) / 1e6);
        }
        std::sort(samples.begin(), samples.end());
        std::sort(painting.begin(), painting.end());
        const double median = samples[samples.size() / 2];
        std::printf("%-10s %8d %12.2f %12.2f %8.2f %14.2f\n", text.isEmpty() ? "(all)" : qPrintable(text), rows,
                    median, bare, median / bare, painting[painting.size() / 2]);
    }
    return 0;
}
