// A receipt at the counter on the million-receipt register: a child with two
// open bills, from an empty receipt editor to a queued print job, key by key.
// Counts the keys and times each; the figure that counts is the time from the
// last key (Enter on 打印) to the job being queued, against the sqlite3 shell
// running the save's own statements where a baseline helps.

#include "BenchSupport.h"
#include "LookupBench.h"
#include "support/PlanFixture.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/data/Database.h"
#include "core/print/BatchReceipts.h"
#include "core/print/PrintCalibration.h"
#include "core/records/FeePlan.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "ui/ScreenRegistry.h"
#include "ui/SystemReceiptPrinter.h"

#include <QApplication>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace shouju;
using namespace shouju::bench;

namespace {

// Where no system printer is set up: the same pages written as a PDF file,
// which is what a queue would be handed.
class PdfFilePrinter final : public ReceiptPrinter
{
public:
    // Every call writes to the same path, so each job replaces the PDF left by the one before.
    explicit PdfFilePrinter(QString path) : m_path(std::move(path)) {}
    Status print(const ReceiptLayout& layout, const QString& documentName) override
    {
        // A single receipt goes through printMany as a one-item list with an empty progress
        // callback.
        return printMany({layout}, documentName, {});
    }
    Status printMany(const std::vector<ReceiptLayout>& layouts, const QString&, const PageProgress& progress) override
    {
        // The writer is created for each job and the layouts are drawn through renderReceiptPages,
        // the same drawing call this file hands the system printer's pages to; a false result
        // becomes an ErrFileAccess failure tagged "pdf".
        QPdfWriter writer(m_path);
        return renderReceiptPages(writer, layouts, progress) ? Status::success()
                                                             : Status::failure(ErrFileAccess, QStringLiteral("pdf"));
    }

private:
    QString m_path;
};

double msSince(const QElapsedTimer& timer)
{
    // Converts the timer's nanoseconds to fractional milliseconds, so short steps keep their
    // sub-millisecond part.
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    // Runs Qt offscreen so the editor and print form can take key events and paint with no display
    // attached.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterCopy copy(benchRegister(argc, argv));
    AppContext& ctx = copy.ctx;

    // A plan for every class, five children to take their turn at the counter, two months billed.
    const QStringList counter = {QStringLiteral("鲍一鸣"), QStringLiteral("鲍二鸣"), QStringLiteral("鲍三鸣"),
                                 QStringLiteral("鲍五鸣"), QStringLiteral("鲍六鸣")};
    {
        Database db(ctx.databasePath);
        db.open(nullptr);
        QSqlQuery query(db.connection());
        for (const QString& name : counter) {
            // The five counter children go into 大一班 with a start date of 2026-09-01.
            query.prepare(QStringLiteral("insert into you (XinName, XinNamePY, BanJi, StartDate) values (?, ?, "
                                         "'大一班', '2026-09-01')"));
            query.addBindValue(name);
            query.addBindValue(storedInitials(name));
            query.exec();
        }
        const FeePlanRecord plan =
            test::planFromSeptember(kAllClasses, QStringLiteral("1200"), QStringLiteral("300"));
        // A fixed stamp, so the plan and both months' bills carry the same time on every run.
        const ActivityStamp stamp{QStringLiteral("2026-09-01 08:00:00"), QString()};
        feeplans::save(db.connection(), plan, stamp);
        for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")}) {
            GenerateOutcome made;
            QElapsedTimer timer;
            timer.start();
            // periodOf is dereferenced directly; both keys are written out above as year-month
            // text.
            bills::generate(db.connection(), *bills::periodOf(key), stamp, &made);
            std::printf("bills of %s for %lld children: %.0f ms\n", qPrintable(key),
                        static_cast<long long>(made.created), msSince(timer));
        }
    }

    // The system printer is used when a default printer exists; otherwise the PDF writer stands in
    // for it.
    const bool systemPrinter = !QPrinterInfo::defaultPrinter().isNull();
    SystemReceiptPrinter system([&ctx] { return ctx.settingsPath; });
    PdfFilePrinter file(copy.dir.filePath(QStringLiteral("job.pdf")));
    ctx.printer = systemPrinter ? static_cast<ReceiptPrinter*>(&system) : &file;
    std::printf("printing to %s\n", systemPrinter ? qPrintable(QStringLiteral("the default printer ") +
                                                               QPrinterInfo::defaultPrinter().printerName())
                                                  : "a PDF file (no system printer here)");

    ScreenRegistry screens;
    // Registered before the editor is built, so the save can open the print form through the
    // registry and screens.find can return it afterwards.
    screens.setFactory(QStringLiteral("showform"), [&] { return new ReceiptPrintForm(ctx, screens); });
    ReceiptEditor editor(ctx, screens);
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("XinName_0"));
    auto* save = editor.findChild<QPushButton*>(QStringLiteral("Save_0"));
    std::printf("%-8s %6s %14s %14s %14s %14s\n", "child", "keys", "initials ms", "pick+owed ms", "save ms",
                "print ms");
    std::vector<double> prints;
    std::vector<double> saves;
    int keysAtMost = 0;
    for (const QString& child : counter) {
        // Every child's round starts from a receipt id of 0 and a fresh load() of the editor.
        ctx.currentReceiptId = 0;
        editor.load();
        editor.show();
        QCoreApplication::processEvents();
        name->setFocus();
        int keys = 0;
        QElapsedTimer timer;
        timer.start();
        // Types the child's stored initials in lower case, one key each; with three-letter
        // initials the round takes 3 + 3 = 6 keys.
        for (const QChar c : storedInitials(child).toLower()) {
            QTest::keyClick(name, c.toLatin1());
            ++keys;
        }
        const double typed = msSince(timer);
        timer.restart();
        // Enter in the name box makes the pick, and its time is reported as pick+owed.
        QTest::keyClick(name, Qt::Key_Return);
        ++keys;
        const double picked = msSince(timer);
        // The round counts only if the editor's total field reads exactly 3000 once the pick is
        // made.
        const bool proposed = editor.findChild<QLineEdit*>(QStringLiteral("zongE"))->text() == QStringLiteral("3000");
        timer.restart();
        // The second Enter goes to whichever widget has focus after the pick, or to the Save
        // button when nothing has focus.
        QTest::keyClick(editor.focusWidget() ? editor.focusWidget() : save, Qt::Key_Return);
        ++keys;
        const double saved = msSince(timer);
        // The print form is looked up in the registry after the save; a round with no form, no
        // focused widget on it, or no 3000 total ends the whole run with exit code 1.
        auto* form = qobject_cast<ReceiptPrintForm*>(screens.find(QStringLiteral("showform")));
        QWidget* print = form ? form->focusWidget() : nullptr;
        if (!proposed || !form || !print) {
            std::printf("%s: the counter's path broke (proposed %d)\n", qPrintable(child), proposed);
            return 1;
        }
        timer.restart();
        // The timed figure: Enter on the form's focused widget until the call returns with the job
        // handed to ctx.printer.
        QTest::keyClick(print, Qt::Key_Return);
        ++keys;
        const double printed = msSince(timer);
        // Hidden so that the next child's round starts with the editor alone.
        form->hide();
        prints.push_back(printed);
        saves.push_back(saved);
        keysAtMost = std::max(keysAtMost, keys);
        std::printf("%-8s %6d %14.1f %14.1f %14.1f %14.1f\n", qPrintable(child), keys, typed, picked, saved, printed);
    }
    // With five children, index size/2 is 2, the true middle value.
    std::sort(prints.begin(), prints.end());
    std::sort(saves.begin(), saves.end());
    std::printf("\nkeys from an empty editor to a queued job: %d at most (initials, Enter, Enter, Enter)\n",
                keysAtMost);
    std::printf("last key (Enter on 打印) to the job queued: median %.1f ms, worst %.1f ms (goal: under 300 ms)\n",
                prints[prints.size() / 2], prints.back());
    std::printf("the save's Enter to the print form shown: median %.1f ms, worst %.1f ms\n", saves[saves.size() / 2],
                saves.back());

    // The same receipts again on tractor-fed stock, one batch: the exact page size costs a pass over the job.
    if (systemPrinter) {
        PrintCalibration stock;
        // Written under the default printer's name with a page height of 93.1 and a horizontal
        // offset of 1.5, so the batch below prints with this calibration.
        stock.paperHeight = 93.1;
        stock.offsetX = 1.5;
        stock.write(ctx.settingsPath, QPrinterInfo::defaultPrinter().printerName());
        std::vector<qint64> keys;
        {
            Database db(ctx.databasePath);
            db.open(nullptr);
            QSqlQuery newest(db.connection());
            // The 200 receipts with the highest ids, which include the five saved above.
            newest.exec(QStringLiteral("select DanBiaoID from DanBiao order by DanBiaoID desc limit 200"));
            while (newest.next())
                keys.push_back(newest.value(0).toLongLong());
        }
        Failure failure;
        // The layouts are built before the timer starts, so the figure covers only the print job.
        const std::vector<ReceiptLayout> layouts = receiptLayouts(ctx.databasePath, ctx.settingsPath, keys, &failure);
        QElapsedTimer timer;
        timer.start();
        // Goes straight to the system printer, not through ctx.printer, and all layouts go into
        // one job.
        const Status printed = system.printMany(layouts, QStringLiteral("bench"), {});
        // A failed job adds its message to the line.
        std::printf("%zu receipts on 241 x 93.1 mm stock, one job: %.0f ms%s\n", layouts.size(), msSince(timer),
                    printed ? "" : qPrintable(QStringLiteral(" (failed: ") + printed.message + u')'));
    }
    return 0;
}
