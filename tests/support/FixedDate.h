// A clock for tests: linking it replaces the library's platform::localDate.
#pragma once

#include "platform/Clock.h"

namespace testing_support {

// Makes platform::localDate() return a fixed date; nullptr returns to the
// real clock.
void FixLocalDate(const platform::LocalDate* date);

} // namespace testing_support
