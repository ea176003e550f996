// The local date, behind a seam that tests can set.
#pragma once

namespace platform {

struct LocalDate {
    int year;
    int month; // 1..12
    int day;   // 1..31
};

LocalDate localDate();

// Makes localDate() return a fixed date; nullptr returns to the real clock.
void setLocalDateForTesting(const LocalDate* date);

} // namespace platform
