#pragma once

// The receipt editor's name look-up against the bare SQL query, shared by the
// look-up benchmark and the table of figures at scale.
#include "BenchSupport.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/stores/ChildStore.h"
#include "core/text/Pinyin.h"
#include "screens/receipts/ReceiptEditor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace shouju::bench {

inline void fillRegister(const QString& path, int children)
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
// The generated register copied into a data folder of its own, with 10,000
// more children, for the benchmarks at the counter.
struct RegisterCopy
{
    QTemporaryDir dir;
    SystemClock clock;
    NullPrompter prompter;
    AppContext ctx;

    explicit RegisterCopy(const QString& folder)
    {
        const QString source = folder + QStringLiteral("/ysu.dat");
        ctx.setProgramFolder(dir.path());
        ctx.clock = &clock;
        ctx.prompter = &prompter;
        std::printf("copying %s ...\n", qPrintable(source));
        std::fflush(stdout);
        QFile::copy(source, ctx.databasePath);
        fillRegister(ctx.databasePath, 10000);
    }
};

inline double bareQueryMs(const QString& path, const QString& text, int rounds, int* rows)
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

struct LookupFigures
{
    int rows = 0;
    double editorMs = 0;   // median from the typed text to the list painted
    double bareMs = 0;     // the bare query, every row read
    double paintingMs = 0; // of the editor's time, laying out and painting the list
};

// One typed text in the editor's name box, median of rounds.
inline LookupFigures measureLookup(QLineEdit* name, const QString& path, const QString& text, int rounds)
{
    LookupFigures figures;
    figures.bareMs = bareQueryMs(path, text, rounds, &figures.rows);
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
    figures.editorMs = samples[samples.size() / 2];
    figures.paintingMs = painting[painting.size() / 2];
    return figures;
}

} // namespace shouju::bench
