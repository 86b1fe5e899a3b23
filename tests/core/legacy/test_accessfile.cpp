// The Access reader on real files, checked against mdbtools' own export.
#include "core/legacy/TableSource.h"

#include <QProcess>
#include <QtTest>

using namespace shouju::legacy;

namespace {

// The name is decoded as UTF-8 and appended to the build-time fixtures folder, so fixtures are
// found whatever the working directory.
QString fixture(const char* name)
{
    return QStringLiteral(SHOUJU_FIXTURES "/access/") + QString::fromUtf8(name);
}

// The callback returns true after every row so the read never stops early; on failure the rows
// gathered so far are still returned and the source's error is only logged, leaving the caller's
// count to show the short read.
std::vector<Row> readAll(TableSource& source, const QString& table)
{
    std::vector<Row> rows;
    const bool ok = source.read(table, [&](const Row& row) {
        rows.push_back(row);
        return true;
    });
    if (!ok)
        qWarning() << source.error();
    return rows;
}

// mdb-export's CSV: fields split at commas outside quotes, "" inside quotes.
QList<QStringList> parseCsv(const QString& text)
{
    // Works one character at a time with a single quoted flag, e.g. `a,"b""c"` followed by a
    // newline gives the row ["a", "b\"c"]; a newline inside quotes stays in the field, since only
    // an unquoted one ends a row.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one; `++i` consumes the second so it does
            // not close the field.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// The rows read against mdbtools' own export of the table, value by value
// (charset: the Jet 3 code page mdb-export is told, when not empty).
void compareWithMdbExport(TableSource& source, const std::vector<Row>& rows, const QString& file,
                          const QString& table, const QString& charset)
{
    // mdb-export runs as a child process with a copy of this process's environment, so
    // MDB_JET3_CHARSET is set for it alone and only when a charset is given.
    QProcess exporter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!charset.isEmpty())
        env.insert(QStringLiteral("MDB_JET3_CHARSET"), charset);
    exporter.setProcessEnvironment(env);
    exporter.start(QStringLiteral("mdb-export"), {file, table});
    // A failing QVERIFY here returns from this helper only, but the slot is still marked failed.
    QVERIFY(exporter.waitForFinished());
    const QList<QStringList> csv = parseCsv(QString::fromUtf8(exporter.readAllStandardOutput()));
    // The export's first line is the header, so its names must equal the reader's columns in
    // order, and the data rows number one fewer than the CSV lines.
    QCOMPARE(csv.first(), source.columns(table));
    QCOMPARE(qsizetype(rows.size()), csv.size() - 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            QCOMPARE(rows[r][c].text, csv[qsizetype(r) + 1][qsizetype(c)]);
}

} // namespace

class TestAccessFile : public QObject
{
    Q_OBJECT

private slots:
    // CP936 is set in the environment and 1252 is passed explicitly, so a correct "Océ" below
    // shows that the argument, not the variable, chose the code page.
    void jet3WesternTextMatchesMdbExport()
    {
        // Whatever the environment says, the code page is the one asked for.
        qputenv("MDB_JET3_CHARSET", "CP936");
        QString why;
        const auto source = openAccessFile(fixture("nwind.mdb"), &why, 1252);
        QVERIFY2(source, qPrintable(why));
        const QStringList tables = source->tables();
        for (const char* t : {"Customers", "Orders", "Products", "Umsätze"})
            QVERIFY2(tables.contains(QString::fromUtf8(t)), qPrintable(tables.join(u',')));
        // The catalog's count, taken before any read, must match the 91 rows the read actually
        // delivers.
        QCOMPARE(source->rowCount(QStringLiteral("Customers")), 91);

        const std::vector<Row> rows = readAll(*source, QStringLiteral("Customers"));
        QCOMPARE(rows.size(), std::size_t(91));
        QVERIFY(std::any_of(rows.begin(), rows.end(),
                            [](const Row& r) { return r[1].text.startsWith(QStringLiteral("Océ")); }));

        // Every value of the whole table as mdbtools' own exporter reads it.
        compareWithMdbExport(*source, rows, fixture("nwind.mdb"), QStringLiteral("Customers"), QStringLiteral("CP1252"));
        // Removed so the variable does not stay set for the slots that run after this one in the
        // same process.
        qunsetenv("MDB_JET3_CHARSET");
    }

    // Memos come whole (a remark of 40,000 Chinese characters over twenty
    // long-value pages), every value as mdbtools' own exporter reads it.
    void longMemosMatchMdbExport()
    {
        // No code page is passed here, and mdb-export is given none either, so both read with
        // their defaults.
        QString why;
        const auto source = openAccessFile(fixture("ysu-700.mdb"), &why);
        QVERIFY2(source, qPrintable(why));
        const std::vector<Row> rows = readAll(*source, QStringLiteral("DanBiao"));
        QCOMPARE(rows.size(), std::size_t(700));
        // An empty warning list means the twenty chained long-value pages were followed without
        // libmdb complaining.
        QVERIFY(source->warnings().isEmpty());
        const auto remark = source->columns(QStringLiteral("DanBiao")).indexOf(QStringLiteral("BeiZhu"));
        QCOMPARE(rows[349][std::size_t(remark)].text.size(), 40000);

        compareWithMdbExport(*source, rows, fixture("ysu-700.mdb"), QStringLiteral("DanBiao"), QString());
    }

    // Currency stored with four decimals comes back without trailing zeros (18.0000 gives "18",
    // 9.6500 gives "9.65"), and a date with no time part comes back as the date alone.
    void numbersAndMoneyAtTheirShortestForm()
    {
        QString why;
        const auto source = openAccessFile(fixture("nwind.mdb"), &why, 1252);
        QVERIFY(source);
        const std::vector<Row> products = readAll(*source, QStringLiteral("Products"));
        const QStringList columns = source->columns(QStringLiteral("Products"));
        const auto price = columns.indexOf(QStringLiteral("UnitPrice"));
        QCOMPARE(products[0][std::size_t(price)].text, QStringLiteral("18"));   // stored 18.0000
        QVERIFY(std::any_of(products.begin(), products.end(), [&](const Row& r) {
            return r[std::size_t(price)].text == QStringLiteral("9.65"); // stored 9.6500
        }));
        const std::vector<Row> orders = readAll(*source, QStringLiteral("Orders"));
        const auto date = source->columns(QStringLiteral("Orders")).indexOf(QStringLiteral("OrderDate"));
        QCOMPARE(orders[0][std::size_t(date)].text, QStringLiteral("1994-11-16"));
    }

    // No code page argument is given, yet the Jet 3 text must decode as GBK.
    void jet3ChineseTextInCodePage936()
    {
        QString why;
        const auto source = openAccessFile(fixture("charsetGBK.mdb"), &why);
        QVERIFY2(source, qPrintable(why));
        const std::vector<Row> rows = readAll(*source, QStringLiteral("table1"));
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0][1].text, QStringLiteral("GBK编码"));
    }

    void jet4Dates()
    {
        QString why;
        const auto source = openAccessFile(fixture("DateTestDatabase.mdb"), &why);
        QVERIFY2(source, qPrintable(why));
        QCOMPARE(source->tables(), QStringList{QStringLiteral("DateTest")});
        const std::vector<Row> rows = readAll(*source, QStringLiteral("DateTest"));
        QCOMPARE(rows.size(), std::size_t(6));
        QStringList seen;
        // `seen` is built only for the failure messages, listing columns 0, 1 and 4 of every row.
        for (const Row& r : rows)
            seen << r[0].text + u'|' + r[1].text + u'|' + r[4].text;
        QCOMPARE(rows[0][1].text, QStringLiteral("2021-12-02"));
        QVERIFY2(rows[1][1].text.startsWith(QStringLiteral("9999-")), qPrintable(seen.join(u'\n')));
        // Comparing strings works because the dates start with a four-digit year, e.g.
        // "1899-12-30" sorts before "1900".
        QVERIFY2(rows[2][1].text < QStringLiteral("1900"), qPrintable(seen.join(u'\n')));
        // A carriage return and line feed inside a text value are kept as stored.
        QCOMPARE(rows[5][4].text, QStringLiteral("New line\r\nin field"));
    }

    void aceFile()
    {
        QString why;
        const auto source = openAccessFile(fixture("ASampleDatabase.accdb"), &why);
        QVERIFY2(source, qPrintable(why));
        QVERIFY(source->tables().contains(QStringLiteral("Asset Items")));
        const std::vector<Row> rows = readAll(*source, QStringLiteral("Asset Items"));
        QVERIFY(!rows.empty());
        const QStringList columns = source->columns(QStringLiteral("Asset Items"));
        // The ACE format goes through the same reader, with dates as ISO dates and 1995.50 trimmed
        // to "1995.5".
        QCOMPARE(rows[0][std::size_t(columns.indexOf(QStringLiteral("Acquired")))].text, QStringLiteral("1997-09-02"));
        QCOMPARE(rows[0][std::size_t(columns.indexOf(QStringLiteral("Cost")))].text, QStringLiteral("1995.5"));
    }

    void notAnAccessFileIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ysu.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One 4 KiB page of 'x' bytes is the size of a real page but carries no Access header, so
        // opening must fail and give a reason.
        file.write(QByteArray(4096, 'x'));
        file.close();
        QString why;
        QVERIFY(!openAccessFile(path, &why));
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAccessFile)
#include "test_accessfile.moc"
