// A switch that makes one chosen file operation or allocation fail. Linking
// it replaces the library's answer to platform::fault::shouldFail, which never
// fails. Off unless a test turns it on; then each call of a chosen kind is
// counted, and the Nth one fails as the system would fail it.
#pragma once

#include "platform/FaultInjection.h"

#include <cstdint>

namespace platform::fault {

// Counts the calls of the kinds in mask from now on and fails none.
void startCounting(unsigned kinds);
// Counts the calls of the kinds in mask from now on and fails the nth
// (counting from 1), only that one.
void setFailAfter(unsigned kinds, uint64_t nth);
// Turns the switch off; the count and whether the fault fired stay readable.
void stop();

// Calls counted since the last start.
uint64_t calls();
// Whether the armed call was reached, and which kind it was (0 if none).
bool fired();
Kind firedKind();

} // namespace platform::fault
