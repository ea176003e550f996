#include "player/engine/ModuleLock.h"

// Initialised as constants, before any static object of the library runs
// its constructor: the global player may be built first, from another file.
constinit std::recursive_mutex g_csWavePlay;
constinit std::atomic<int> g_bResetting{0};
