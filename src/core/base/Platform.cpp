/*
 * Wraps the per-system calls that limit this process and tell whether a process is running. On
 * Unix the limits are rlimits, set as both soft and hard values, and core dumps are switched off.
 * On Windows the process is put into a new job object with memory and user-time limits; the file
 * size is not limited there. On any other system nothing is limited and every process counts as
 * running.
 */
#include "core/base/Platform.h"

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace shouju::platform {

#if defined(Q_OS_UNIX)

namespace {
bool setLimit(int resource, quint64 value)
{
    // Zero means unlimited, so the limit is left untouched.
    if (value == 0)
        return true;
    // Soft and hard values are equal, so the process cannot raise the limit again later.
    const rlimit limit{rlim_t(value), rlim_t(value)};
    return setrlimit(resource, &limit) == 0;
}
} // namespace

bool limitThisProcess(const ProcessLimits& limits)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // a crash on a damaged file leaves no copy of its data behind
    // A write past the size limit ends the process (SIGXFSZ).
    return setLimit(RLIMIT_AS, limits.addressSpaceBytes) && setLimit(RLIMIT_CPU, limits.cpuSeconds) &&
           setLimit(RLIMIT_FSIZE, limits.fileSizeBytes);
}

bool processRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only tests whether the process exists; EPERM means it exists but belongs to someone
    // else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

#elif defined(Q_OS_WIN)

bool limitThisProcess(const ProcessLimits& limits)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    if (limits.addressSpaceBytes) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        info.ProcessMemoryLimit = SIZE_T(limits.addressSpaceBytes);
    }
    if (limits.cpuSeconds) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        // Job times are in 100-nanosecond units, so 60 seconds becomes 600,000,000.
        info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG(limits.cpuSeconds) * 10000000;
    }
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) &&
           AssignProcessToJobObject(job, GetCurrentProcess());
}

bool processRunning(qint64 pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    // A zero wait times out while the process is still running; once it has exited, the handle is
    // signalled.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

#else

bool limitThisProcess(const ProcessLimits&)
{
    return false;
}

bool processRunning(qint64)
{
    return true; // unknown: nothing of another process is removed
}

#endif

} // namespace shouju::platform
