// Worker threads that live only inside one call: a set of tasks is shared
// out to a few threads, and the call returns after every thread is joined.
// VOXBANK_THREADS sets how many threads (1 keeps all work on the caller's
// thread); four is the default, as more did not move data faster.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace platform {

// The number of threads a call may use, from VOXBANK_THREADS (1 to 64),
// else 4. Read at every call, so a test may change it between calls.
unsigned workerThreads();

// Runs task(0) .. task(count - 1), each once, on up to workerThreads()
// threads (the caller's among them); tasks are handed out in order. After a
// task returns false no further task starts. Returns true when every task
// ran and returned true. A task must not throw.
bool runTasks(size_t count, const std::function<bool(size_t)>& task);

// A second thread for one piece of work that overlaps the caller's, joined
// by wait() or the destructor. With one thread allowed it runs at wait().
class BackgroundTask {
public:
    explicit BackgroundTask(std::function<bool()> work);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Joins the work (or runs it now) and returns its result.
    bool wait();

private:
    std::function<bool()> m_work;
    std::thread m_thread;
    bool m_result = false;
    bool m_done = false;
};

} // namespace platform
