#include "platform/PendingFiles.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

enum : int { kFree, kFilling, kReady };

struct PendingPlace {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};

// Fixed storage, so that a signal handler never meets a half-grown container.
std::array<PendingPlace, 16> g_places;

static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

} // namespace

int registerPendingFile(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return -1;
    for (size_t i = 0; i < g_places.size(); ++i) {
        int expected = kFree;
        if (!g_places[i].state.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(g_places[i].path, path.c_str(), path.size() + 1);
        g_places[i].state.store(kReady);
        return static_cast<int>(i);
    }
    return -1;
}

void releasePendingFile(int handle)
{
    if (handle >= 0 && static_cast<size_t>(handle) < g_places.size())
        g_places[static_cast<size_t>(handle)].state.store(kFree);
}

void removePendingFilesNow()
{
    for (PendingPlace& place : g_places) {
        int expected = kReady;
        // Taken for the removal, so that two handlers never remove one name
        // twice and a later file cannot reuse the place meanwhile.
        if (place.state.compare_exchange_strong(expected, kFilling)) {
            unlink(place.path);
            place.state.store(kFree);
        }
    }
}

} // namespace platform
