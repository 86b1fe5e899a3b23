#pragma once

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>

namespace shouju {

enum class FileAccess {
    Keep,      // a file that exists keeps its permissions; a new one gets the usual ones
    OwnerOnly, // readable and writable by the owner only, from the moment it exists
};

// Replaces path with bytes, or leaves the previous file exactly as it was and
// says why: a write that fails half-way (a full disk, a size limit) never
// reaches the rename.
Status writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access);

// The same for a file written piece by piece: nothing reaches path before
// commit, and every piece is checked as it is written.
class AtomicWriter
{
public:
    AtomicWriter(const QString& path, FileAccess access);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    // False once anything failed; the first failure is what commit reports.
    bool write(const QByteArray& bytes);
    // Puts the file in place, or removes what was written and says why.
    Status commit();

private:
    struct Impl;
    Impl* m_impl;
};

// A new, empty, owner-only file beside path under a name no other file has,
// for a library that writes by name; empty (and why) when none can be made.
QString reserveTemporaryBeside(const QString& path, QString* why);

// Puts a finished file that a library wrote under a temporary name in place
// of path, owner-only; when that fails the temporary is removed.
Status placeFinishedFile(const QString& temporary, const QString& path);

// Puts from in place of to (replacing it) in one step; the failure names both.
Status renameOver(const QString& from, const QString& to);

// Copies a whole file the same way.
Status copyFileAtomically(const QString& source, const QString& target, FileAccess access);

} // namespace shouju
