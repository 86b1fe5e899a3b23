#pragma once

#include <QString>

namespace shouju::test {

// A seeded random sequence of what an office does to its money (receipts
// saved, edited, voided, reversed, deleted and restored; bills generated and
// regenerated; standing reductions; plan changes) on the store at location
// (a new one), checked after every step against a small ledger kept in fen:
// paid plus credit is what the receipts in force brought, no bill is paid
// beyond its net and the bills ask what the ledger says, no credit stands
// beside an open bill of its column, the statement and the arrears list give
// the ledger's balance, a receipt out of force pays nothing, and a second
// generation of a period changes nothing. A failure fails the running test.
void checkLedger(const QString& location, quint64 seed, int steps);

} // namespace shouju::test
