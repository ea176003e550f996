#include "platform/audio/OutputDevice.h"

namespace platform {

std::string OutputDevice::unresponsive(std::chrono::milliseconds waited)
{
    return "the output played nothing for " + std::to_string(waited.count()) + " ms";
}

} // namespace platform
