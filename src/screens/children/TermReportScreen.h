#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/text/DateText.h"

#include <QSqlDatabase>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace shouju {

struct AppContext;

// The names of a term report's window and controls, and its buttons' tips.
struct TermReportNames
{
    QString window;
    QString title;
    QString term;
    QString figures;
    QString lines;
    QString print;
    QString pdf;
    QString workbook;
    QString printTip;
    QString pdfTip;
    QString workbookTip;
};

// A report of a term: the term chosen, a line of figures, the table, and the
// report printed, saved as a PDF or as a workbook. A report says how it reads
// its term and what it shows.
class TermReportScreen : public QWidget
{
    Q_OBJECT
public:
    TermReportScreen(AppContext& ctx, const TermReportNames& names, const QString& termKey, QWidget* parent = nullptr);

    bool load();
    bool printCurrent();
    bool savePdf();
    bool exportWorkbook();

protected:
    // Reads the term's report; false with the reason.
    virtual bool read(const QSqlDatabase& db, const Term& term, QString* error) = 0;
    virtual QString figures() const = 0;
    virtual ExportTable table() const = 0;
    virtual PrintedTable document() const = 0;
    virtual Status writeWorkbook(const QString& path) const = 0;
    virtual QString fileStem() const = 0;

    AppContext& m_ctx;

private:
    QComboBox* m_term = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_lines = nullptr;
    bool m_loaded = false;
};

} // namespace shouju
