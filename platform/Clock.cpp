#include "platform/Clock.h"

#include <ctime>

namespace platform {

// Weak, and in a file of its own, so that a test program can link a clock
// that gives a fixed date; nothing else replaces it.
__attribute__((weak)) LocalDate localDate()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

} // namespace platform
