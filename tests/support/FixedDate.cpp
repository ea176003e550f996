#include "FixedDate.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<bool> g_fixed{false};
platform::LocalDate g_fixedDate{};
} // namespace

namespace testing_support {

void FixLocalDate(const platform::LocalDate* date)
{
    if (date)
        g_fixedDate = *date;
    g_fixed.store(date != nullptr);
}

} // namespace testing_support

platform::LocalDate platform::localDate()
{
    if (g_fixed.load())
        return g_fixedDate;
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}
