#include "platform/FaultInjection.h"

namespace platform::fault {

// Weak, and in a file of its own, so that a test program's definition takes
// its place when it links the library statically; nothing else replaces it.
__attribute__((weak)) bool shouldFail(Kind) { return false; }

} // namespace platform::fault
