// Runs a clean-up step on every way out of a scope.
#pragma once

#include <utility>

template <typename Step>
class ScopeExit {
public:
    explicit ScopeExit(Step step) : m_step(std::move(step)) {}
    // A step that throws (runs out of memory) is given up: it may run while
    // an exception unwinds, and no exception may leave a destructor.
    ~ScopeExit()
    {
        try {
            m_step();
        } catch (...) {
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Step m_step;
};
