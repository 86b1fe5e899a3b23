#pragma once

#include "core/reports/BookReport.h"
#include "core/stores/ReceiptBooks.h"

#include <QWidget>

class QLineEdit;
class QTableWidget;

namespace shouju {

struct AppContext;

// "票据管理": the receipt books registered, a new one registered by its
// number range, the 核销 report of the chosen book (or of all), and a book
// marked 已核销 once every number of it is accounted for.
class ReceiptBooksScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ReceiptBooksScreen(AppContext& ctx, QWidget* parent = nullptr);

    void load();
    bool addBook();
    bool reconcileChosen();
    // The 核销 report of the chosen book, or of every book when none is chosen.
    bool printReport();
    bool saveReport(); // PDF or workbook, as the clerk names the file

    const std::vector<ReceiptBook>& books() const { return m_books; }

private:
    bool buildReport(BookReport* report);
    const ReceiptBook* chosen() const;

    AppContext& m_ctx;
    std::vector<ReceiptBook> m_books;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_last = nullptr;
    QLineEdit* m_receiver = nullptr;
    QLineEdit* m_received = nullptr;
};

} // namespace shouju
