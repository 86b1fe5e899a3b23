#pragma once

#include <QtGlobal>

// The few calls that differ between systems, in one place.
namespace shouju::platform {

struct ProcessLimits
{
    quint64 addressSpaceBytes = 0; // 0: not limited
    quint64 cpuSeconds = 0;
    quint64 fileSizeBytes = 0; // the largest file the process may write
};

// Limits the calling process (and what it starts). False where the system
// cannot; the process then runs without them.
bool limitThisProcess(const ProcessLimits& limits);

// Whether a process with this id is running now (an id of ours or another's).
bool processRunning(qint64 pid);

} // namespace shouju::platform
