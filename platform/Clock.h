// The local date.
#pragma once

namespace platform {

struct LocalDate {
    int year;
    int month; // 1..12
    int day;   // 1..31
};

LocalDate localDate();

} // namespace platform
