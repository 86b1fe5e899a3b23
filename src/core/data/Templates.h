#pragma once

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

class QSqlQuery;

#include <utility>
#include <vector>

namespace shouju::templates {

// The settings template: both sections, every key with its default and the
// sample texts of a kindergarten office, in the Chinese code page with CR LF.
QByteArray settingsTemplate();

// The template database: the four tables, the option row (no login) and the
// initial account admin / 580317.
Status writeDatabaseTemplate(const QString& path);
// The statements (with their values) that put the template rows into new tables.
std::vector<std::pair<QString, QVariantList>> templateRows();
// Runs them on the query's connection; false at the first that fails (see query.lastError()).
bool insertTemplateRows(QSqlQuery& query);
Status writeSettingsTemplate(const QString& path);

} // namespace shouju::templates
