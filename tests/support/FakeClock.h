/*
 * Stands in for the clock with a time that changes only when set() is called, starting from a
 * fixed default moment.
 */
#pragma once

#include "core/base/Clock.h"

namespace shouju::test {

class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(9, 4, 7))) : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
};

} // namespace shouju::test
