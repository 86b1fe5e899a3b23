#pragma once

#include "core/payments/PlatformStatement.h"
#include "support/TempDataDir.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace shouju::test {

// The bank of the fixtures and its columns as the settings keep them.
inline const QString kFixtureBank = QStringLiteral("农商银行");
inline const QString kFixtureBankColumns =
    QStringLiteral("日期=交易日期;金额=贷方发生额;对方=对方户名;摘要=摘要;流水号=交易流水号");

// A statement file of tests/fixtures/payments.
QByteArray paymentFixture(const QString& name);
// Reads it (a bank's through the fixtures' bank columns); the reason is printed when it is refused.
std::optional<PlatformStatement> readFixtureStatement(const QByteArray& bytes, const QString& bank = {});

// Ten children who each owe 1500 for September (1200 and 300): eight of
// distinct names (学号 2026001–2026008) and two named 张伟 in 大一班 and 大二班.
void billTenChildren(TempDataDir& data);

} // namespace shouju::test
