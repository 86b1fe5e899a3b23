/*
 * Runs an openpyxl script on the workbook and parses the JSON it prints into sheet title → rows.
 */
#include "support/WorkbookProbe.h"

#include <QJsonDocument>
#include <QProcess>

namespace shouju::test {

QJsonObject workbookSheets(const QString& path)
{
    // Debian's interpreter: the one on PATH may lack python3-openpyxl.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print(json.dumps({ws.title: [[c.value for c in row] for row in ws.iter_rows()] for ws in book.worksheets}, default=str))
)"), path});
    // Waits up to sixty seconds; if the output is empty or not valid JSON, an empty object is
    // returned.
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace shouju::test
