/*
 * Holds the one table of the program's command-line options, each entry a name, a value name, a
 * help text and a default, and derives two things from it: the QCommandLineOption for a given
 * name, and the option entries of the troff manual page. Both read the table through options(), so
 * an entry added there reaches the parser's lookups and the manual alike. An entry with no value
 * name becomes a flag and one with a value name takes a value. Options meant to go with another
 * command, such as by, date or term, are plain entries too; only their help text ties them to that
 * command.
 */
#include "app/CommandLineOptions.h"

#include <QStringList>

namespace shouju::commandline {

const QList<OptionEntry>& options()
{
    // A function-local static, built once on the first call and kept for the program's life. Of
    // all the entries, only by has a default value, month; every other one leaves the fourth field
    // empty.
    static const QList<OptionEntry> table = {
        {QStringLiteral("data-dir"), QStringLiteral("DIR"),
         QStringLiteral("Folder of the database, settings, backups and photos."), {}},
        {QStringLiteral("server"), QStringLiteral("CONNINFO"),
         QStringLiteral("Use the register on this PostgreSQL server (a libpq connection string, e.g. "
                        "\"host=db port=5432 dbname=shouju user=clerk\"; the password in ~/.pgpass) instead of "
                        "the setting [数据库] 服务器 and of the data folder's ysu.dat."),
         {}},
        {QStringLiteral("copy-to-server"), QStringLiteral("CONNINFO"),
         QStringLiteral("Copy the data folder's database into a new, empty database on this PostgreSQL server "
                        "(keys kept), print a summary and end; refuses a server database that holds rows."),
         {}},
        {QStringLiteral("server-sql"), {},
         QStringLiteral("Print the SQL that gives a new PostgreSQL database the program's tables, for an "
                        "administrator to run where the program's users may not create tables."),
         {}},
        {QStringLiteral("backup"), {},
         QStringLiteral("Check the database and take today's backup as a start does, then end without windows. "
                        "Exit code 0: backup taken; 2: no backup taken (see the error log); 1: the database "
                        "cannot be used as it is."),
         {}},
        {QStringLiteral("import-legacy"), QStringLiteral("FILE"),
         QStringLiteral("Convert an office's old Access database (ysu.dat) into the data folder without windows: "
                        "progress on standard error, the summary on standard output; exit code 0 on success."),
         {}},
        {QStringLiteral("replace"), {},
         QStringLiteral("With --import-legacy: replace a database that already holds receipts or children "
                        "(it is kept in 数据备份 first)."),
         {}},
        {QStringLiteral("accept-partial"), {},
         QStringLiteral("With --import-legacy: when a damaged old file gives fewer rows than it counts, import the "
                        "rows it gives (the counts are kept in the summary and the activity log)."),
         {}},
        {QStringLiteral("export-receipts"), QStringLiteral("FILE"),
         QStringLiteral("Write the receipts (all, or those dated --from .. --to) to an Excel workbook (.xlsx) or "
                        "CSV file, without windows."),
         {}},
        {QStringLiteral("print-pdf"), QStringLiteral("FILE"),
         QStringLiteral("Write the receipts (all, or those dated --from .. --to) into one PDF, one per page, "
                        "without windows."),
         {}},
        {QStringLiteral("fee-report"), QStringLiteral("FILE"),
         QStringLiteral("Write what came in from --from to --to, grouped --by month, class, child or method (payment), as a PDF "
                        "(A4) or an Excel workbook (.xlsx), without windows."),
         {}},
        {QStringLiteral("by"), QStringLiteral("GROUPING"),
         QStringLiteral("With --fee-report: month (the default), class, child or method."), QStringLiteral("month")},
        {QStringLiteral("day-report"), QStringLiteral("FILE"),
         QStringLiteral("Write a day's close-out (receipts of --date by --cashier, or everyone's: sums by payment "
                        "method, numbers, voids and reversals, and its close when closed) as a PDF (A4) or an Excel "
                        "workbook (.xlsx), without windows."),
         {}},
        {QStringLiteral("date"), QStringLiteral("DATE"), QStringLiteral("With --day-report: the day (2026-03-05)."), {}},
        {QStringLiteral("cashier"), QStringLiteral("NAME"),
         QStringLiteral("With --day-report: the user whose receipts (first saved under that login) are counted."),
         {}},
        {QStringLiteral("book-report"), QStringLiteral("FILE"),
         QStringLiteral("Write the reconciliation of the receipt books (every number with its state, counts and "
                        "totals per state) as a PDF (A4) or an Excel workbook (.xlsx), without windows; with "
                        "--from/--to only the numbers first saved in that period."),
         {}},
        {QStringLiteral("book"), QStringLiteral("FIRST-LAST"),
         QStringLiteral("With --book-report: one number range (00001-00050) instead of every registered book."),
         {}},
        {QStringLiteral("arrears"), QStringLiteral("FILE"),
         QStringLiteral("Write the arrears list (欠费名单: children who still owe on the bills of --period, per fee "
                        "column and in total, by class) as a PDF (A4) or an Excel workbook (.xlsx), without windows."),
         {}},
        {QStringLiteral("period"), QStringLiteral("PERIOD"),
         QStringLiteral("With --arrears or --notices: a month (2026-09) or a term (2026-秋, 2026-春); 全部 for every "
                        "period."),
         {}},
        {QStringLiteral("class"), QStringLiteral("CLASS"), QStringLiteral("With --arrears or --notices: one class only."),
         {}},
        {QStringLiteral("notices"), QStringLiteral("FILE.pdf|DIR"),
         QStringLiteral("Write the payment notices (缴费通知单) of the children who still owe on the bills of --period: "
                        "into one PDF (A4, --per-page to a page), or into a folder as one PNG per child and "
                        "缴费通知短信.csv (phone, name, a text of at most 70 characters). Each notice is counted on "
                        "its bills, so the next run gives the second or third notice's wording."),
         {}},
        {QStringLiteral("per-page"), QStringLiteral("N"),
         QStringLiteral("With --notices: 2, 3 or 4 notices to an A4 page (4 when not given)."), {}},
        {QStringLiteral("due"), QStringLiteral("DATE"),
         QStringLiteral("With --notices: the day by which to pay (2026-09-15); the settings' 缴费期限天数 after today "
                        "when not given."),
         {}},
        {QStringLiteral("fee-publication"), QStringLiteral("FILE"),
         QStringLiteral("Write the fee publication (收费公示: each fee item of the plans of --term, its standard, "
                        "unit, basis and scope, and the complaint telephone) as a PDF (A4) or an Excel workbook "
                        "(.xlsx), without windows."),
         {}},
        {QStringLiteral("waiver-report"), QStringLiteral("FILE"),
         QStringLiteral("Write the care fees the free final year waived over --term (免保教费: each child with its "
                        "identity-card number, months and amount, the totals by class) as a PDF (A4) or an Excel "
                        "workbook (.xlsx), without windows."),
         {}},
        {QStringLiteral("match-payments"), QStringLiteral("FILE"),
         QStringLiteral("Match a payment platform's statement (WeChat Pay's merchant bill, Alipay's business detail, "
                        "or a bank's CSV with --bank) to the children and their open bills, and write the proposals "
                        "to --report (.xlsx) for review; nothing is saved."),
         {}},
        {QStringLiteral("report"), QStringLiteral("FILE.xlsx"),
         QStringLiteral("With --match-payments: the workbook of proposals."), {}},
        {QStringLiteral("bank"), QStringLiteral("NAME"),
         QStringLiteral("With --match-payments: the bank whose columns the settings' [银行对账] NAME=… give."), {}},
        {QStringLiteral("term"), QStringLiteral("TERM"),
         QStringLiteral("With --fee-publication and --waiver-report: the term (2026-秋 from September to January, 2026-春 from February "
                        "to July)."),
         {}},
        {QStringLiteral("meal-statement"), QStringLiteral("FILE"),
         QStringLiteral("Write a month's meal fund statement (伙食费公示: meal fees received, refunds settled, "
                        "spending, child-days fed and the cost per child-day) as a PDF (A4) or an Excel workbook "
                        "(.xlsx), without windows."),
         {}},
        {QStringLiteral("month"), QStringLiteral("MONTH"), QStringLiteral("With --meal-statement: the month (2026-09)."),
         {}},
        {QStringLiteral("statement"), QStringLiteral("FILE"),
         QStringLiteral("Write a child's statement (对账单: bills, reductions, payments and the balance, --from .. "
                        "--to) as a PDF (A4) or an Excel workbook (.xlsx), without windows."),
         {}},
        {QStringLiteral("child"), QStringLiteral("NAME"), QStringLiteral("With --statement: the child's name."), {}},
        {QStringLiteral("number"), QStringLiteral("NUMBER"),
         QStringLiteral("With --statement: the child's 学号, where two children share the name."), {}},
        {QStringLiteral("from"), QStringLiteral("DATE"), QStringLiteral("First receipt date (2026-03-01)."), {}},
        {QStringLiteral("to"), QStringLiteral("DATE"), QStringLiteral("Last receipt date (2026-03-31)."), {}},
    };
    // A reference to the static, so callers never copy the table.
    return table;
}

QCommandLineOption option(const QString& name)
{
    // A linear search by exact name, as the table is short.
    for (const OptionEntry& known : options())
        if (known.name == name)
            return known.valueName.isEmpty() ? QCommandLineOption(known.name, known.help)
                                             : QCommandLineOption(known.name, known.help, known.valueName,
                                                                  known.defaultValue);
    // A name missing from the table is treated as a program error: qFatal ends the program, so no
    // option is ever returned for it.
    qFatal("no command-line option %s", qPrintable(name));
}

namespace {

// Text as troff prints it: backslashes and dashes escaped, no line starting with a control character.
QString troff(QString text)
{
    // Backslashes are escaped before dashes: a-b\c becomes a-b\ec, then a\-b\ec. In the other
    // order the backslash added by \- would itself turn into \e.
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    // troff reads a line that begins with a dot or an apostrophe as a request; the zero-width \&
    // in front keeps it as text. Each help text is a single line, so only its start needs this.
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

} // namespace

QString manualEntries()
{
    QStringList lines;
    // Each option becomes a tagged paragraph: .TP, then the tag line, then the escaped help as its
    // body.
    auto entry = [&lines](const QString& name, const QString& value, const QString& help) {
        lines << QStringLiteral(".TP");
        // A flag's tag is all bold (.B); an option with a value uses .BI, bold name then italic
        // value, the quoted leading space separating them, e.g. .BI \-\-date " DATE". The value
        // name goes in unescaped.
        lines << (value.isEmpty() ? QStringLiteral(".B \\-\\-%1").arg(troff(name))
                                  : QStringLiteral(".BI \\-\\-%1 \" %2\"").arg(troff(name), value));
        lines << troff(help);
    };
    for (const OptionEntry& known : options())
        entry(known.name, known.valueName, known.help);
    // help and version are not in the table, so they are added here for the manual to list them
    // too.
    entry(QStringLiteral("help"), {}, QStringLiteral("Show the options."));
    entry(QStringLiteral("version"), {}, QStringLiteral("Show the version."));
    // Lines joined with newlines and ended by one, so the text can be placed before further manual
    // text.
    return lines.join(u'\n') + u'\n';
}

} // namespace shouju::commandline
