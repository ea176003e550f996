#include "platform/Workers.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform {

unsigned workerThreads()
{
    constexpr unsigned kDefault = 4;
    const char* setting = std::getenv("VOXBANK_THREADS");
    if (setting == nullptr || *setting == '\0')
        return kDefault;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    if (*end != '\0' || value < 1)
        return kDefault;
    return value > 64 ? 64u : static_cast<unsigned>(value);
}

bool runTasks(size_t count, const std::function<bool(size_t)>& task)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const size_t index = next.fetch_add(1);
            if (index >= count)
                return;
            if (!task(index))
                failed.store(true);
        }
    };
    size_t helpers = workerThreads() - 1;
    if (helpers > count)
        helpers = count > 0 ? count - 1 : 0;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    // A thread that cannot be started leaves its share to the others.
    for (size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (...) {
            break;
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return !failed.load() && next.load() >= count;
}

BackgroundTask::BackgroundTask(std::function<bool()> work) : m_work(std::move(work))
{
    if (workerThreads() <= 1)
        return;
    try {
        m_thread = std::thread([this] { m_result = m_work(); });
    } catch (...) {
        // Without a thread the work runs at wait().
    }
}

BackgroundTask::~BackgroundTask() { wait(); }

bool BackgroundTask::wait()
{
    if (m_done)
        return m_result;
    if (m_thread.joinable())
        m_thread.join();
    else
        m_result = m_work();
    m_done = true;
    return m_result;
}

} // namespace platform
