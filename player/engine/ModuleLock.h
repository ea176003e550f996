// The module-wide lock and reset flag shared by every CWavePlay of
// libsamplescope, defined with the player (ModuleLock.cpp).
#pragma once

#include <atomic>
#include <mutex>

// Held by the completion callback for its whole handling, by the initial
// queueing, and by everything that draws the view or moves the file.
extern std::recursive_mutex g_csWavePlay;
// Set while Stop resets the device: the callback then ignores returned
// buffers.
extern std::atomic<int> g_bResetting;
