#include "FaultSwitch.h"

#include <atomic>

namespace platform::fault {
namespace {

// Read on every asked call, so the switch costs one relaxed load when off.
std::atomic<unsigned> g_kinds{0};
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_failing{0};
std::atomic<unsigned> g_firedKind{0};

void start(unsigned kinds, uint64_t nth)
{
    g_kinds.store(0);
    g_calls.store(0);
    g_failing.store(nth);
    g_firedKind.store(0);
    g_kinds.store(kinds & AllKinds);
}

} // namespace

void startCounting(unsigned kinds) { start(kinds, 0); }

void setFailAfter(unsigned kinds, uint64_t nth) { start(kinds, nth); }

void stop() { g_kinds.store(0); }

uint64_t calls() { return g_calls.load(); }

bool fired() { return g_firedKind.load() != 0; }

Kind firedKind() { return static_cast<Kind>(g_firedKind.load()); }

bool shouldFail(Kind kind)
{
    if ((g_kinds.load(std::memory_order_relaxed) & kind) == 0)
        return false;
    const uint64_t call = g_calls.fetch_add(1) + 1;
    if (call != g_failing.load())
        return false;
    g_firedKind.store(kind);
    return true;
}

} // namespace platform::fault
