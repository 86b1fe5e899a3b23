#pragma once

#include <QJsonObject>
#include <QString>

namespace shouju::test {

// Every sheet of a workbook as openpyxl reads it: sheet title → rows of cell values.
QJsonObject workbookSheets(const QString& path);

} // namespace shouju::test
