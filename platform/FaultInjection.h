// Where the file layer could fail: before each open, read, write, rename and
// sync it asks whether this one fails. The libraries' own answer is always
// no; a test program links an answer of its own that makes a chosen call
// fail, to prove that every failure path keeps the user's files.
#pragma once

namespace platform::fault {

enum Kind : unsigned {
    Open = 1u << 0,
    Read = 1u << 1,
    Write = 1u << 2,
    Rename = 1u << 3,
    Sync = 1u << 4,
    // Asked only by a test program that replaces operator new; the
    // libraries never fail their own allocations on purpose.
    Allocation = 1u << 5,
    AllKinds = (1u << 6) - 1,
};

// True when the call of this kind is to fail; the caller then sets errno and
// returns its failure as the system call would.
bool shouldFail(Kind kind);

} // namespace platform::fault
