#include "platform/FileSizeSignalGuard.h"

#include <ctime>
#include <pthread.h>

namespace platform {
namespace {

sigset_t fileSizeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    return set;
}

} // namespace

FileSizeSignalGuard::FileSizeSignalGuard()
{
    const sigset_t set = fileSizeSignal();
    if (pthread_sigmask(SIG_BLOCK, &set, &m_previous) == 0)
        m_blocked = sigismember(&m_previous, SIGXFSZ) == 0;
}

FileSizeSignalGuard::~FileSizeSignalGuard()
{
    if (!m_blocked)
        return;
    const sigset_t set = fileSizeSignal();
    sigset_t pending;
    const timespec now{0, 0};
    while (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1 && sigtimedwait(&set, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace platform
