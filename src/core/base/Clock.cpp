/*
 * Returns the local current date and time, read from Qt.
 */
#include "core/base/Clock.h"

namespace shouju {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

} // namespace shouju
