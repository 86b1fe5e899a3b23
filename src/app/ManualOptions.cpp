// Fills the manual page's options from the program's own table: reads the
// page with @OPTIONS@ in it, writes it with the entries in its place.
#include "app/CommandLineOptions.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QString page = QString::fromUtf8(in.readAll());
    if (!page.contains(QStringLiteral("@OPTIONS@\n"))) {
        std::fprintf(stderr, "%s has no @OPTIONS@ line\n", argv[1]);
        return 1;
    }
    page.replace(QStringLiteral("@OPTIONS@\n"), shouju::commandline::manualEntries());
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
