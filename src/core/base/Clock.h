/*
 * A replaceable source of the current time; SystemClock reads the real local clock.
 */
#pragma once

#include <QDateTime>

namespace shouju {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

} // namespace shouju
