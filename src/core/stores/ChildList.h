#pragma once

#include "core/stores/ListSearch.h"

namespace shouju {

// The child list's thirteen-column lines.
const ListDefinition& childListDefinition();

inline const QString kChildListHeader =
    QStringLiteral("序 -- 入学时间  --  学 号 --  班 级 --  姓 名 -- 性别 --    身份证号码    -- 户 籍  --  "
                   "家长  --   电   话   -- "
                   "家庭地址 -- 备注 --  ID ");

} // namespace shouju
