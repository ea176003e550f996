// A device without hardware: a clock decides what has been "heard", and
// what is heard goes to a sink (nothing, or a capture file).
#pragma once

#include "platform/audio/OutputDevice.h"
#include "platform/audio/OutputFormat.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class PacedDevice final : public OutputDevice {
public:
    // False with reason when the bytes could not be kept; the device then
    // fails.
    using Sink = std::function<bool(const uint8_t* data, size_t bytes, std::string& reason)>;
    // [in] speed: times real time; 0 hears everything the moment it is taken.
    // [in] sink: receives the heard bytes in order; may be empty.
    PacedDevice(const OutputFormat& format, double speed, Sink sink);

    size_t play(const uint8_t* data, size_t bytes) override;
    uint64_t pendingBytes() override;
    uint64_t pause() override;
    uint64_t resume() override;
    void drop() override;
    size_t chunkBytes() const override;
    std::chrono::microseconds pollInterval() const override;
    std::chrono::microseconds sleepTime(uint64_t toHear, uint64_t pending, bool hungry) const override;
    std::string failure() const override { return m_failure; }
    bool mayHang() const override { return false; }

private:
    using Clock = std::chrono::steady_clock;

    void advance();
    void anchor();
    void hear(const uint8_t* data, size_t bytes);

    const OutputFormat m_format;
    const double m_speed;
    const Sink m_sink;
    const size_t m_lead; // bytes taken ahead of the clock
    std::vector<uint8_t> m_unheard;
    uint64_t m_taken = 0;
    uint64_t m_heard = 0;
    uint64_t m_anchorHeard = 0;
    Clock::time_point m_anchorTime;
    bool m_paused = false;
    std::string m_failure;
};

} // namespace platform
