#pragma once

#include <QString>

#include <vector>

namespace shouju {

struct AppContext;

// Asks the clerk for the reason and voids the receipts; false, after saying
// why, when nothing was voided (also when the clerk gave no reason).
bool voidReceiptsAsked(AppContext& ctx, const std::vector<qint64>& ids);

// Asks, then makes the reversing receipt of this one; its key, or 0 when none
// was made (the clerk has been told why).
qint64 reverseReceiptAsked(AppContext& ctx, qint64 id);

// The question before deleting these receipts: the printed ones named, with
// 作废 suggested in their place.
QString deleteReceiptsQuestion(AppContext& ctx, const std::vector<qint64>& ids);

} // namespace shouju
