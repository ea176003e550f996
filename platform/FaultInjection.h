// A switch for tests that makes one chosen file operation or allocation
// fail, to prove that every failure path keeps the user's files and frees
// what it holds. Off unless a test turns it on; then each hooked call of a
// chosen kind is counted, and the Nth one fails as the system would fail it.
#pragma once

#include <cstdint>

namespace platform::fault {

enum Kind : unsigned {
    Open = 1u << 0,
    Read = 1u << 1,
    Write = 1u << 2,
    Rename = 1u << 3,
    Sync = 1u << 4,
    // Hooked only by a test program that replaces operator new; the
    // libraries never fail their own allocations on purpose.
    Allocation = 1u << 5,
    AllKinds = (1u << 6) - 1,
};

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

// For the hooks: counts one call of this kind and tells whether it fails.
// The caller sets errno and returns its failure as the system call would.
bool shouldFail(Kind kind);

} // namespace platform::fault
