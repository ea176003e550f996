// An output that plays nothing and keeps time: buffers come back at the
// pace their data would play, SPEED times faster (0: at once).
#pragma once

#include "platform/audio/SingleDeviceBackend.h"

namespace platform {

class NullBackend final : public SingleDeviceBackend {
public:
    explicit NullBackend(double speed) : SingleDeviceBackend("Null output", "null output", speed) {}

private:
    bool makeSink(const OutputFormat&, PacedDevice::Sink& sink, std::string&) override
    {
        sink = nullptr;
        return true;
    }
};

} // namespace platform
