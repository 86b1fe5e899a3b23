/*
 * Writes tables of texts to Excel workbooks or CSV files and feeds them from the database's
 * receipts and list searches. Every writer pulls its rows through a RowSource: next fills one row
 * at a time, and finished, asked once next has said no, tells whether reading failed. The sources
 * made by readSearch and readReceipts refer to a database connection that lives only for the call
 * that hands them to its use callback. A file reaches its path only when reading and writing both
 * succeed. receiptTable and receiptExportColumns are built from the same shapes, so the nth header
 * matches the nth SQL column, and the state column comes last in both.
 */
#include "core/reports/SearchExport.h"

#include "core/records/Child.h"
#include "core/records/Receipt.h"

#include "core/base/AtomicFile.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/TextRows.h"
#include "core/stores/ChildList.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/DateText.h"
#include "core/text/Money.h"

#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>

#include <memory>

#include <xlsxwriter.h>


namespace shouju {

namespace {

// A cell a spreadsheet would take for a formula (=, +, -, @, or a tab or
// carriage return before one) is written with a leading apostrophe, its text
// otherwise kept; a plain number such as -50 is no formula and stays as it is.
QString neutralized(const QString& text)
{
    // Built once and shared by every call. It matches an optional sign, digits and an optional
    // fraction, so "-50" and "+3.5" pass while "-5e3" and "1,000" do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    // Only the first character is checked. For example, "=SUM(A1)" becomes "'=SUM(A1)" and "-abc"
    // becomes "'-abc", while "-50" and an empty text come back unchanged.
    if (text.isEmpty() || !QStringLiteral("=+-@\t\r").contains(text.front()) || number.match(text).hasMatch())
        return text;
    return u'\'' + text;
}

QString csvField(const QString& text)
{
    // The text is neutralized before it is quoted, so the apostrophe ends up inside the quotes.
    // Each inner double quote is then doubled: a"b becomes "a""b".
    QString quoted = neutralized(text);
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}


// Display width of a text in the sheet's units: CJK characters count twice.
double widthOf(const QString& text)
{
    // The count is taken per UTF-16 unit, and every unit at U+2E80 or above counts 2. So "合计"
    // measures 4 and "ab" measures 2.
    double width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

// writeSheets creates these five formats once per workbook, and every sheet of that workbook uses
// them.
struct SheetFormats
{
    lxw_format* bold;
    lxw_format* date;
    lxw_format* notAmount;
    lxw_format* total;
    lxw_format* amount;
};

void writeSheet(lxw_workbook* book, const ExportTable& table, const RowSource& source, const SheetFormats& formats)
{
    // The header goes in row 0 and the data starts at row 1. In constant-memory mode each row is
    // written once and in order, so sums and counts are gathered while the rows pass and the
    // totals row is written last.
    lxw_worksheet* sheet = workbook_add_worksheet(book, table.sheetName.toUtf8().constData());
    // Every column starts at a width of 4 and only grows from there.
    std::vector<double> widths(std::size_t(table.headers.size()), 4);
    for (int c = 0; c < table.headers.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.headers[c].toUtf8().constData(), formats.bold);
        widths[std::size_t(c)] = std::max(widths[std::size_t(c)], widthOf(table.headers[c]));
    }
    std::vector<Money> sums(std::size_t(table.headers.size()));
    std::vector<qint64> counts(std::size_t(table.headers.size()));
    lxw_row_t r = 1;
    QStringList row;
    while (source.next(row)) {
        // A row counts toward the totals unless the table has a state column, the row reaches it,
        // and its text there equals receiptstate::kVoided. A voided row is still written out.
        const bool counted = table.stateColumn < 0 || table.stateColumn >= row.size() ||
                             row[table.stateColumn] != receiptstate::kVoided;
        // Texts beyond the last header are dropped, and a short row leaves its trailing cells
        // blank.
        for (int c = 0; c < std::min(row.size(), table.headers.size()); ++c) {
            const QString& text = row[c];
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], widthOf(text));
            // An empty text still takes part in the width but writes no cell, so it shows as blank
            // rather than as zero.
            if (text.isEmpty())
                continue;
            bool isCount = false;
            // If a count column's text does not read as a whole number, isCount stays false and
            // the text falls through to the amount, date and plain-text cases below.
            const qint64 count = table.countColumns.contains(c) ? text.toLongLong(&isCount) : 0;
            if (isCount) {
                if (counted)
                    counts[std::size_t(c)] += count;
                worksheet_write_number(sheet, r, lxw_col_t(c), double(count), nullptr);
            } else if (table.amountColumns.contains(c)) {
                // The number is the decimal text itself: Money parses it exactly,
                // and its own text is what the cell holds.
                if (const auto amount = Money::fromDecimalText(text)) {
                    if (counted)
                        sums[std::size_t(c)] = sums[std::size_t(c)] + *amount;
                    // The sum is kept exactly in Money. Only the cell's value is a double, taken
                    // from Money's own text.
                    worksheet_write_number(sheet, r, lxw_col_t(c), amount->toText().toDouble(), formats.amount);
                } else {
                    // A text that is not an amount is kept as it stands, in red, and adds nothing
                    // to the sum.
                    worksheet_write_string(sheet, r, lxw_col_t(c), text.toUtf8().constData(), formats.notAmount);
                }
            } else if (const auto day = c == table.dateColumn ? parseDayText(text) : std::nullopt) {
                lxw_datetime when = {day->year(), day->month(), day->day(), 0, 0, 0};
                worksheet_write_datetime(sheet, r, lxw_col_t(c), &when, formats.date);
            } else {
                worksheet_write_string(sheet, r, lxw_col_t(c), text.toUtf8().constData(), nullptr);
            }
        }
        ++r;
    }
    // The totals row is written only when it is asked for and some column is summed. It goes in
    // the row after the last data row, with its label in column 0.
    if (table.totalsRow && !(table.amountColumns.isEmpty() && table.countColumns.isEmpty())) {
        worksheet_write_string(sheet, r, 0, "合计", formats.bold);
        for (const int c : table.amountColumns)
            worksheet_write_number(sheet, r, lxw_col_t(c), sums[std::size_t(c)].toText().toDouble(), formats.total);
        for (const int c : table.countColumns)
            worksheet_write_number(sheet, r, lxw_col_t(c), double(counts[std::size_t(c)]), formats.bold);
    }
    // Freezes row 0 so the headers stay in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    for (std::size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c] + 2, 60.0), nullptr);
}

// Rows go to the file as they come (the library's constant-memory mode): a
// sheet of any length takes the memory of one row.
Status writeSheets(const std::vector<std::pair<const ExportTable*, RowSource>>& sheets, const QString& path)
{
    QString why;
    // The workbook is built in a temporary file reserved beside path. The file at path is left
    // alone until placeFinishedFile runs at the end.
    const QString temporary = reserveTemporaryBeside(path, &why);
    if (temporary.isEmpty())
        return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + why);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(temporary).constData(), &options);
    if (!book) {
        QFile::remove(temporary);
        return Status::failure(ErrFileAccess, path + QStringLiteral(": the workbook could not be started"));
    }
    SheetFormats formats{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book),
                         workbook_add_format(book), workbook_add_format(book)};
    format_set_bold(formats.bold);
    format_set_num_format(formats.date, "yyyy-mm-dd");
    format_set_font_color(formats.notAmount, LXW_COLOR_RED);
    format_set_bold(formats.total);
    format_set_num_format(formats.total, "#,##0.00");
    format_set_num_format(formats.amount, "#,##0.00");
    Status read = Status::success();
    // Every sheet is written even after one source has failed, but only the first failure is kept.
    // Each finished is asked right after its writeSheet has drained that source's next.
    for (const auto& [table, source] : sheets) {
        writeSheet(book, *table, source, formats);
        if (read)
            read = source.finished();
    }
    // workbook_close also frees the book, so it runs on every path before the result is judged.
    const lxw_error error = workbook_close(book);
    if (!read || error != LXW_NO_ERROR) {
        QFile::remove(temporary);
        // A reading failure is reported in preference to a library error, because it is why rows
        // are missing; either way the temporary file is removed.
        return read ? Status::failure(ErrFileAccess, path + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)))
                    : read;
    }
    return placeFinishedFile(temporary, path);
}

Status writeCsvFrom(const ExportTable& table, const RowSource& source, const QString& path)
{
    AtomicWriter file(path, FileAccess::OwnerOnly);
    const auto line = [](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        return quoted.join(u',') + QStringLiteral("\r\n");
    };
    // The file begins with a UTF-8 byte-order mark and the header line. Every field is quoted and
    // every line ends in CRLF.
    QByteArray pending = "\xEF\xBB\xBF" + line(table.headers).toUtf8();
    QStringList row;
    while (source.next(row)) {
        pending += line(row).toUtf8();
        // Rows are gathered and written in chunks of 64 KiB. A failed write stops the reading
        // loop.
        if (pending.size() >= (1 << 16)) {
            if (!file.write(pending))
                break;
            pending.clear();
        }
    }
    file.write(pending);
    // finished is asked only after next has said no, as RowSource requires.
    if (const Status read = source.finished(); !read)
        return read; // the writer, never committed, leaves nothing
    return file.commit();
}

} // namespace

RowSource rowsOf(const ExportTable& table)
{
    // The position sits behind a shared_ptr because std::function copies its lambda, so every copy
    // of the source advances the same counter. The table is held by reference and must outlive the
    // source.
    auto next = std::make_shared<std::size_t>(0);
    return {[&table, next](QStringList& row) {
                if (*next >= table.rows.size())
                    return false;
                row = table.rows[(*next)++];
                return true;
            },
            [] { return Status::success(); }};
}

Status writeWorkbook(const std::vector<ExportTable>& sheets, const QString& path)
{
    // These are pointers into sheets, which stays alive for the whole writeSheets call.
    std::vector<std::pair<const ExportTable*, RowSource>> sources;
    for (const ExportTable& table : sheets)
        sources.emplace_back(&table, rowsOf(table));
    return writeSheets(sources, path);
}

Status writeTableFrom(const ExportTable& shape, const RowSource& rows, const QString& path)
{
    // The extension check ignores case, so "a.XLSX" becomes a workbook; any other name, including
    // one with no extension, becomes CSV.
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? writeSheets({{&shape, rows}}, path)
                                                                       : writeCsvFrom(shape, rows, path);
}

namespace {

// The rows of a list's search with the given columns, handed to use as they are read.
Status readSearch(const QString& databasePath, const ListDefinition& definition, const QString& idText,
                  const QString& key, const QStringList& columns, const std::function<Status(const RowSource&)>& use)
{
    // The database and the search live only until this function returns, and the RowSource handed
    // to use refers to both. use must therefore read everything before it returns and must not
    // keep the source.
    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    ListSearch search(db.connection(), definition);
    if (!search.startWith(idText, key, columns))
        return Status::failure(search.failure());
    return use({[&search](QStringList& row) { return search.nextRow(row); },
                [&search] { return Status::of(search.failure()); }});
}

} // namespace

namespace {

// The receipt's exported columns in the export's order: first those the list
// leads with, then the others in the record's order, the key last.
const std::vector<const ColumnShape*>& receiptExportShapes()
{
    // Computed once. The five lead columns come first, in this order, whether or not they are
    // flagged Exported. The other exported non-key columns follow in record order, and the key
    // comes last. The pointers point into receiptRecord()'s columns.
    static const std::vector<const ColumnShape*> shapes = [] {
        const RecordShape& record = receiptRecord();
        std::vector<const ColumnShape*> found;
        const QStringList lead = {QStringLiteral("DanDate"), QStringLiteral("DanHao"), QStringLiteral("BanJi"),
                                  QStringLiteral("XinName"), QStringLiteral("XieHao")};
        for (const QString& name : lead)
            found.push_back(record.column(name));
        for (const ColumnShape& column : record.columns)
            if (column.has(Exported) && column.kind != ColumnKind::Key && !lead.contains(column.name))
                found.push_back(&column);
        found.push_back(&record.key());
        return found;
    }();
    return shapes;
}

} // namespace

const QStringList& receiptExportColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        for (const ColumnShape* column : receiptExportShapes())
            names << column->sql();
        // The state column is appended after the shapes, at the same position as the 状态 header
        // that receiptTable adds.
        return names << receiptstate::stateColumn();
    }();
    return columns;
}

ExportTable receiptTable(const QString& settingsPath)
{
    QStringList titles;
    // Reads the six fee titles, numbered 1 to 6, from the settings file.
    for (int i = 1; i <= 6; ++i)
        titles << ReadSetting(setting::kTable, setting::columnTitle(i), settingsPath);
    const QStringList labels = receiptLabels(Stored, titles);
    ExportTable table;
    table.sheetName = receiptRecord().noun;
    for (const ColumnShape* column : receiptExportShapes()) {
        const int at = int(table.headers.size());
        // The key keeps its own header. Every other column takes the label found at its index in
        // the record.
        table.headers << (column->kind == ColumnKind::Key ? column->header()
                                                           : labels[receiptRecord().indexOf(column->name)]);
        // Money columns are marked as amounts. DanDate leads the shapes, so dateColumn is always
        // 0.
        if (column->kind == ColumnKind::Money)
            table.amountColumns.push_back(at);
        if (column->name == QStringLiteral("DanDate"))
            table.dateColumn = at;
    }
    // This equals the number of shapes, which is where receiptExportColumns places the state
    // column.
    table.stateColumn = int(table.headers.size());
    table.headers << QStringLiteral("状态");
    return table;
}

namespace {

// Whether a receipt's typed date lies in the range; an unreadable date lies in no range with an end.
bool inRange(const QString& typed, const ReceiptRange& range, qint64* skipped)
{
    // With neither end set, every receipt is kept and none is counted as skipped.
    if (!range.from && !range.to)
        return true;
    const auto when = parseDayText(typed);
    if (!when) {
        // *skipped is only ever incremented, never reset, so the caller sets its starting value.
        ++*skipped;
        return false;
    }
    const QDate day = *when;
    // Both ends are inclusive: a receipt dated exactly from or exactly to is kept.
    return (!range.from || day >= *range.from) && (!range.to || day <= *range.to);
}

// Every receipt (not only a list's newest) dated in the range, newest first,
// with the given columns, handed to use as they are read.
Status readReceipts(const QString& databasePath, const QStringList& columns, const ReceiptRange& range,
                    qint64* skipped, const std::function<Status(const RowSource&)>& use)
{
    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    // DanDate is selected as column 0 for the range test even when columns does not list it, so
    // the requested columns start at index 1. Only keys above 0 are read, and "newest first" means
    // by descending key, not by date.
    TextRows rows(db.connection(),
                  QStringLiteral("select DanDate, %1 from DanBiao where DanBiaoID>0 order by DanBiaoID desc")
                      .arg(columns.join(QStringLiteral(", "))),
                  {});
    return use({[&](QStringList& values) {
                    // Receipts outside the range are passed over inside next, so a writer only
                    // ever sees the ones that are kept.
                    while (rows.next()) {
                        if (!inRange(rows.text(0), range, skipped))
                            continue;
                        values.clear();
                        for (int c = 0; c < columns.size(); ++c)
                            values << rows.text(c + 1);
                        return true;
                    }
                    return false;
                },
                [&rows] { return rows.ok() ? Status::success() : Status::failure(ErrDatabase, rows.error()); }});
}

} // namespace

Status exportReceiptRange(const QString& databasePath, const QString& settingsPath, const ReceiptRange& range,
                          const QString& path, qint64* skipped)
{
    const ExportTable table = receiptTable(settingsPath);
    return readReceipts(databasePath, receiptExportColumns(), range, skipped,
                        [&](const RowSource& rows) { return writeTableFrom(table, rows, path); });
}

std::vector<qint64> receiptKeysInRange(const QString& databasePath, const ReceiptRange& range, qint64* skipped,
                                       Failure* failure)
{
    std::vector<qint64> keys;
    const Status read =
        readReceipts(databasePath, {QStringLiteral("DanBiaoID")}, range, skipped, [&keys](const RowSource& rows) {
            QStringList values;
            while (rows.next(values))
                keys.push_back(values[0].toLongLong());
            return rows.finished();
        });
    // *failure is written only when reading fails. Keys read before the failure are still
    // returned.
    if (!read)
        *failure = read.asFailure();
    return keys;
}

Status writeCsv(const ExportTable& table, const QString& path)
{
    // Always writes CSV, whatever the file's name.
    return writeCsvFrom(table, rowsOf(table), path);
}

Status writeTable(const ExportTable& table, const QString& path)
{
    return writeTableFrom(table, rowsOf(table), path);
}

Status exportReceiptSearch(const QString& databasePath, const QString& settingsPath, const QString& idText,
                           const QString& key, const QString& path)
{
    const ExportTable table = receiptTable(settingsPath);
    return readSearch(databasePath, receiptListDefinition(), idText, key, receiptExportColumns(),
                      [&](const RowSource& rows) { return writeTableFrom(table, rows, path); });
}

Status exportChildSearch(const QString& databasePath, const QString& idText, const QString& key,
                         const QString& path)
{
    const ListDefinition& definition = childListDefinition();
    ExportTable table;
    table.sheetName = childRecord().noun;
    for (const QString& name : definition.columns)
        table.headers << childRecord().column(name)->header();
    // The child list's first column is written as a date wherever it reads as one. The table has
    // no amount or count columns, so no totals row appears.
    table.dateColumn = 0;
    return readSearch(databasePath, definition, idText, key, definition.columns,
                      [&](const RowSource& rows) { return writeTableFrom(table, rows, path); });
}

} // namespace shouju
