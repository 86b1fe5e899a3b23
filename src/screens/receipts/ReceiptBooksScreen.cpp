/*
 * Manages the books of receipt numbers: registering a new book's range, listing books with how
 * many numbers are used, marking a book reconciled, and printing or saving the reconciliation
 * report. load reads every book into m_books and fills the table from the same vector, so a
 * selected table row indexes m_books directly through chosen. Each action opens its own database
 * connection, and after a change load runs again so the table and m_books stay in step.
 */
#include "screens/receipts/ReceiptBooksScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/text/DateText.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

// A top-level window that deletes itself when closed, so callers must not keep a pointer to it
// after close.
ReceiptBooksScreen::ReceiptBooksScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("receiptBooks"));
    setWindowTitle(QStringLiteral("票据管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 520);
    auto* outer = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("登记领用的票据本后，新开收据按票据本的顺序使用号码；一本用完自动接下一本。"
                                           "核销前，本中每个号码都要开出、作废或删除。"),
                            this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("bookTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setMinimumSectionSize(72);
    m_table->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(m_table, 1);

    auto* form = new QHBoxLayout;
    const auto field = [&](const QString& label, const QString& name, int width) {
        form->addWidget(new QLabel(label, this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaximumWidth(width);
        form->addWidget(edit);
        return edit;
    };
    m_first = field(QStringLiteral("起始号码"), QStringLiteral("bookFirst"), 110);
    m_last = field(QStringLiteral("结束号码"), QStringLiteral("bookLast"), 110);
    m_receiver = field(QStringLiteral("领用人"), QStringLiteral("bookReceiver"), 100);
    m_received = field(QStringLiteral("领用日期"), QStringLiteral("bookReceived"), 110);
    // Escape closes the window unless a book's range is typed and not yet registered.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_first->text().trimmed().isEmpty() && m_last->text().trimmed().isEmpty())
            close();
    });
    auto* add = new QPushButton(QStringLiteral("登记"), this);
    add->setObjectName(QStringLiteral("addBook"));
    form->addWidget(add);
    form->addStretch();
    outer->addLayout(form);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& text, const QString& name, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* print = button(QStringLiteral("打印核销表"), QStringLiteral("printBookReport"),
                                QStringLiteral("选中的票据本（不选则全部）逐号列出状态，打印到默认打印机"));
    QPushButton* save = button(QStringLiteral("核销表存为…"), QStringLiteral("saveBookReport"),
                               QStringLiteral("同一张核销表存为 PDF 或 Excel 工作簿"));
    QPushButton* reconcile = button(QStringLiteral("标记已核销"), QStringLiteral("reconcileBook"),
                                    QStringLiteral("本中每个号码都已开出、作废或删除后，把这本票据标记为已核销"));
    buttons->addStretch();
    outer->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &ReceiptBooksScreen::addBook);
    connect(print, &QPushButton::clicked, this, &ReceiptBooksScreen::printReport);
    connect(save, &QPushButton::clicked, this, &ReceiptBooksScreen::saveReport);
    connect(reconcile, &QPushButton::clicked, this, &ReceiptBooksScreen::reconcileChosen);
}

void ReceiptBooksScreen::load()
{
    // Each load resets the receiving date to today, including the reload after a book is added.
    m_received->setText(FormatDateTimeText(m_ctx.clock->now(), 2));
    Database db(m_ctx.databasePath);
    ActionErrors errors;
    std::optional<std::vector<ReceiptBook>> books;
    if (db.open(m_ctx.prompter))
        books = ReceiptBooks(db.connection()).list(errors);
    // The message comes from the list's own error if one was recorded, or otherwise from the
    // failed database open.
    if (!books) {
        m_ctx.prompter->inform(QStringLiteral("票据本读不出来：") +
                               plainReason(errors.pending() ? errors.last().description
                                                            : db.openFailure().description));
        return;
    }
    m_books = std::move(*books);
    std::vector<QStringList> rows;
    for (const ReceiptBook& book : m_books)
        rows.push_back({book.first + QStringLiteral("–") + book.last, QString::number(book.size),
                        QString::number(book.used), book.state(), book.receivedBy, book.receivedAt,
                        book.reconciledAt.isEmpty() ? QString() : book.reconciledAt + u' ' + book.reconciledBy});
    // {1, 2} picks out the 张数 and 已用 columns, the two numeric ones, for fillTable.
    fillTable(m_table,
              {QStringLiteral("号码"), QStringLiteral("张数"), QStringLiteral("已用"), QStringLiteral("状态"),
               QStringLiteral("领用人"), QStringLiteral("领用日期"), QStringLiteral("核销")},
              rows, {1, 2});
}

const ReceiptBook* ReceiptBooksScreen::chosen() const
{
    const QList<QTableWidgetItem*> items = m_table->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.first()->row();
    // With single-row selection the first selected item gives the row. A row outside m_books gives
    // null rather than a stale book.
    return row >= 0 && row < int(m_books.size()) ? &m_books[std::size_t(row)] : nullptr;
}

bool ReceiptBooksScreen::addBook()
{
    if (!permitted(m_ctx, Right::ReceiptBooks, QStringLiteral("登记票据本")))
        return false;
    Database db(m_ctx.databasePath);
    // An open failure becomes a Status, so the open and the insert share one failure message
    // below.
    Status added = db.open(m_ctx.prompter) ? Status::success()
                                           : Status::failure(ErrDatabase, db.openFailure().description);
    if (added)
        added = ReceiptBooks(db.connection())
                    .add(m_first->text(), m_last->text(), m_receiver->text(), m_received->text(),
                         activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!added) {
        m_ctx.prompter->inform(QStringLiteral("没有登记：") + plainReason(added.message));
        return false;
    }
    // Only the number range is cleared. The receiver stays, ready for the next book from the same
    // person.
    m_first->clear();
    m_last->clear();
    load();
    return true;
}

bool ReceiptBooksScreen::reconcileChosen()
{
    if (!permitted(m_ctx, Right::ReceiptBooks, QStringLiteral("票据核销")))
        return false;
    const ReceiptBook* book = chosen();
    if (!book) {
        m_ctx.prompter->inform(QStringLiteral("请先在列表中选中一本票据。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    Status done = db.open(m_ctx.prompter) ? Status::success()
                                          : Status::failure(ErrDatabase, db.openFailure().description);
    if (done)
        done = ReceiptBooks(db.connection()).reconcile(book->id, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!done) {
        m_ctx.prompter->inform(QStringLiteral("没有核销：") + plainReason(done.message));
        return false;
    }
    load();
    return true;
}

bool ReceiptBooksScreen::buildReport(BookReport* report)
{
    const ReceiptBook* book = chosen();
    // With no book selected the range is empty, and the report covers all books, as the print
    // button's tip says.
    const QString range = book ? book->first + u'-' + book->last : QString();
    const Status built = buildBookReport(m_ctx.databasePath, m_ctx.settingsPath, range, std::nullopt, std::nullopt,
                                         report);
    if (!built)
        m_ctx.prompter->inform(QStringLiteral("核销表没有做出来：") + plainReason(built.message));
    return built.ok;
}

bool ReceiptBooksScreen::printReport()
{
    BookReport report;
    return buildReport(&report) && shouju::printReport(m_ctx, bookReportDocument(report), QStringLiteral("票据核销表"));
}

bool ReceiptBooksScreen::saveReport()
{
    BookReport report;
    if (!buildReport(&report))
        return false;
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("核销表存为"), QStringLiteral("票据核销表.pdf"),
                                                        QStringLiteral("PDF 文件 (*.pdf);;Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return false;
    // The extension decides the format, ignoring case. Example: "核销.XLSX" is written as a
    // workbook, "核销" becomes "核销.pdf", and "核销.txt" becomes "核销.txt.pdf".
    const bool workbook = path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    const QString file = workbook || path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                             ? path
                             : path + QStringLiteral(".pdf");
    const Status written =
        workbook ? writeBookReportWorkbook(report, file) : saveTablePdf(bookReportDocument(report), file);
    if (!written) {
        m_ctx.prompter->inform(QStringLiteral("没有保存：") + plainReason(written.message));
        return false;
    }
    // Only a successful save is logged, under a different action name for workbook and PDF, with
    // the report's range and the file path.
    logOutput(m_ctx, workbook ? QStringLiteral("导出报表") : QStringLiteral("导出PDF"),
              QStringLiteral("票据核销表 ") + report.range, file);
    tellSaved(*m_ctx.prompter, file);
    return true;
}

} // namespace shouju
