#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace shouju {

// The keyword = value pairs of a libpq connection string, in order, values
// unquoted; nothing (and why in *error) when the text is not one.
using ConnInfo = QList<QPair<QString, QString>>;
std::optional<ConnInfo> parseConnInfo(const QString& text, QString* error);

// The text with any password in it masked (a password= value, the
// user:password@ of a URI), for a message or the log.
QString maskedConnInfo(const QString& text);

// Whether every host the string names is this computer: a local socket
// (a folder), localhost or a loopback address.
bool connectsLocally(const ConnInfo& info);

// What an office risks with the encryption its string chose across a
// network (sslmode disable, allow or prefer: a man in the middle may read
// or turn off TLS), for the log; empty when nothing.
QString plaintextRisk(const ConnInfo& info);

// A pair's value, or fallback when the string does not set it.
QString connInfoValue(const ConnInfo& info, const QString& key, const QString& fallback = QString());

} // namespace shouju
