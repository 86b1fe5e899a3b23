#pragma once

#include <QString>

namespace shouju {

// Error numbers written to the error log; they tell the kind of failure, the
// description tells the rest.
enum ErrorNumber : int {
    ErrNone = 0,
    ErrInvalidArgument = 5,
    ErrFileNotFound = 53,
    ErrFileAccess = 75,
    ErrPathNotFound = 76,
    ErrDatabase = 3001,
    ErrNotFound = 3021,
};

struct Failure
{
    int number = ErrNone;
    QString description;
};

// What an action leaves pending for the error log: the last failure of its
// skipped steps. A step that fails records itself and the action goes on.
class ActionErrors
{
public:
    void fail(int number, const QString& description) { m_last = Failure{number, description}; }
    void fail(const Failure& failure) { m_last = failure; }
    // Keeps a failed status; a success leaves what is pending as it was.
    void fail(const struct Status& status);
    bool pending() const { return m_last.number != ErrNone; }
    const Failure& last() const { return m_last; }
    void clear() { m_last = Failure{}; }

private:
    Failure m_last;
};

// Result of a core operation that may fail: ok, or a message for the user and the log.
struct Status
{
    bool ok = true;
    int number = ErrNone;
    QString message;

    static Status success() { return {}; }
    static Status failure(int number, const QString& message) { return Status{false, number, message}; }
    static Status failure(const Failure& failure) { return Status{false, failure.number, failure.description}; }
    // A success when nothing failed.
    static Status of(const Failure& failure)
    {
        return failure.number == ErrNone ? success() : Status::failure(failure);
    }
    Failure asFailure() const { return ok ? Failure{} : Failure{number, message}; }
    explicit operator bool() const { return ok; }
};

// What became of a save: the row's key, or why nothing was written.
struct SaveOutcome
{
    enum Kind { Saved, NotFound, Failed } kind = Failed;
    qint64 id = 0;   // the saved row's key
    QString message; // why it was not saved
    bool nothingWritten = false; // refused before any write: certainly not saved
    bool unknown = false;        // the commit got no answer and the store could not be asked since
};

inline void ActionErrors::fail(const Status& status)
{
    if (!status.ok)
        m_last = status.asFailure();
}

} // namespace shouju
