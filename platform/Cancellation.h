#pragma once
// The cancellation of one job. The job's owner cancels it when it gives the job up (the
// database worker, when the server has not answered in time); the job checks it before
// every side effect it has beyond its own statements: a line in the journal, shared state,
// a result handed back.
//
// Checking and acting are one step: Unless() runs the side effect while holding the
// cancellation's own lock, and Cancel() takes that lock too. Once Cancel() has returned,
// no side effect of the job runs and none starts, so whoever takes the job's place meets
// a world the given-up job no longer changes. Keep what runs under Unless() short (a file
// write, a few assignments) and never a statement that waits for the server.
//
// Copies share one state, so the owner and the job's thread each hold a copy.

#include <QMutexLocker>
#include <QRecursiveMutex>

#include <memory>

class TCancellation {
public:
    TCancellation() : m_state(std::make_shared<State>()) {}

    // Never runs another side effect; waits for one that is running right now.
    void Cancel()
    {
        QMutexLocker<QRecursiveMutex> locker(&m_state->mutex);
        m_state->canceled = true;
    }

    bool IsCanceled() const
    {
        QMutexLocker<QRecursiveMutex> locker(&m_state->mutex);
        return m_state->canceled;
    }

    // Runs the side effect unless the job is cancelled; false when it did not run.
    template <typename SideEffect>
    bool Unless(SideEffect &&sideEffect) const
    {
        QMutexLocker<QRecursiveMutex> locker(&m_state->mutex);
        if (m_state->canceled)
            return false;
        sideEffect();
        return true;
    }

    // A cancellation that nobody cancels (work that is never given up).
    static const TCancellation &Never()
    {
        static const TCancellation never;
        return never;
    }

private:
    struct State {
        mutable QRecursiveMutex mutex;
        bool canceled = false;
    };
    std::shared_ptr<State> m_state;
};
