#pragma once

#include "core/text/Money.h"

#include <QString>

namespace shouju {

// The amount in Chinese capital numerals, every position with its unit:
// 1234.5 gives "壹仟贰佰叁拾肆元 伍角零分", 10 gives "壹拾零元". An amount of
// more than 12 integer digits gives the refusal text instead.
QString CapitalAmount(Money amount);

// A double is taken at its shortest decimal form (2.675 as typed, not as stored)
// and rounded to the fen half away from zero.
QString CapitalAmount(double amount);

// The capitals finance staff and banks write: zeros said once, units of
// 万 and 亿, "整" after whole yuan: 1600 gives "壹仟陆佰元整", 10005.06
// "壹万零伍元零陆分", 0.5 "伍角". Beyond 12 integer digits the refusal text.
QString StandardCapitalAmount(Money amount);

// Which of the two an office prints: [主设置] 大写格式 = 规范 the standard
// form, anything else the classic one above.
enum class CapitalStyle { Classic, Standard };
QString CapitalAmount(Money amount, CapitalStyle style);

inline const QString kCapitalRefusal = QStringLiteral("需转换的金额整数长度超过了12位！");

} // namespace shouju
