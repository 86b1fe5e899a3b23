#pragma once

#include "core/stores/ListSearch.h"

namespace shouju {

// The receipt list's lines: date, number, class, name, amount, payee, key.
const ListDefinition& receiptListDefinition();

inline const QString kReceiptListHeader =
    QStringLiteral("序 --  日   期  -- 单 号 --  班级 -- 姓 名 -- 金 额 -- 收款人 --  ID ");

} // namespace shouju
