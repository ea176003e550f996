#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {
std::atomic<bool> g_overridden{false};
LocalDate g_fixedDate{};
} // namespace

LocalDate localDate()
{
    if (g_overridden.load())
        return g_fixedDate;
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

void setLocalDateForTesting(const LocalDate* date)
{
    if (date)
        g_fixedDate = *date;
    g_overridden.store(date != nullptr);
}

} // namespace platform
