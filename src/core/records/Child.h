#pragma once

#include "core/records/Record.h"

namespace shouju {

// A row of you, every column as text.
struct ChildRecord
{
    QString XinName, XieHao, HuJi, JiaZhangName, tel, ShengDate, StartDate, add, BeiZhu;
    QString BanJi, sex, imgUrl;
    QString LeaveDate; // 离园: no bill for a period that begins after it
};

// The register of children (you), in the child screen's order.
const RecordTable<ChildRecord>& childRecord();

} // namespace shouju
