#include "platform/audio/PacedDevice.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kLeadSeconds = 0.04;

size_t leadBytes(const OutputFormat& format)
{
    const auto frames = std::max<uint64_t>(1, uint64_t(format.sampleRate * kLeadSeconds));
    return size_t(frames * format.blockAlign);
}

} // namespace

PacedDevice::PacedDevice(const OutputFormat& format, double speed, Sink sink)
    : m_format(format), m_speed(speed), m_sink(std::move(sink)), m_lead(leadBytes(format)), m_anchorTime(Clock::now())
{}

void PacedDevice::anchor()
{
    m_anchorHeard = m_heard;
    m_anchorTime = Clock::now();
}

void PacedDevice::hear(const uint8_t* data, size_t bytes)
{
    if (m_sink && m_failure.empty() && bytes > 0 && !m_sink(data, bytes, m_failure) && m_failure.empty())
        m_failure = "the output could not keep what it played";
}

void PacedDevice::advance()
{
    if (m_paused || m_heard == m_taken)
        return;
    const double seconds = std::chrono::duration<double>(Clock::now() - m_anchorTime).count();
    const auto frames = uint64_t(seconds * m_speed * double(m_format.sampleRate));
    const uint64_t heard = std::min(m_taken, m_anchorHeard + frames * m_format.blockAlign);
    if (heard <= m_heard)
        return;
    const size_t count = size_t(heard - m_heard);
    hear(m_unheard.data(), count);
    m_unheard.erase(m_unheard.begin(), m_unheard.begin() + ptrdiff_t(count));
    m_heard = heard;
}

size_t PacedDevice::play(const uint8_t* data, size_t bytes)
{
    bytes -= bytes % m_format.blockAlign;
    if (!m_failure.empty())
        return 0;
    if (m_speed <= 0) {
        hear(data, bytes);
        m_taken += bytes;
        m_heard = m_taken;
        return bytes;
    }
    advance();
    // Time spent with nothing to play is not made up for later.
    if (m_heard == m_taken)
        anchor();
    const size_t room = m_lead - size_t(m_taken - m_heard);
    size_t taken = std::min(bytes, room);
    taken -= taken % m_format.blockAlign;
    m_unheard.insert(m_unheard.end(), data, data + taken);
    m_taken += taken;
    return taken;
}

uint64_t PacedDevice::pendingBytes()
{
    advance();
    return m_taken - m_heard;
}

uint64_t PacedDevice::pause()
{
    advance();
    m_paused = true;
    return 0;
}

uint64_t PacedDevice::resume()
{
    m_paused = false;
    anchor();
    return 0;
}

void PacedDevice::drop()
{
    advance();
    m_unheard.clear();
    m_taken = m_heard;
    m_paused = false;
}

size_t PacedDevice::chunkBytes() const { return m_lead; }

std::chrono::microseconds PacedDevice::sleepTime(uint64_t toHear, uint64_t pending, bool hungry) const
{
    if (m_speed <= 0 || m_paused)
        return pollInterval();
    // Up to the end of the oldest buffer; when more waits to be taken, no
    // later than while a quarter of the lead is still unheard, so that the
    // clock never finds the device empty (an empty device loses that time).
    uint64_t bytes = toHear;
    if (hungry) {
        const uint64_t reserve = m_lead / 4;
        bytes = std::min(bytes, pending > reserve ? pending - reserve : 0);
    }
    const double seconds = double(bytes) / (double(m_format.bytesPerSecond()) * m_speed);
    // The clock counts whole frames: a wake a little late finds the buffer
    // heard, one early finds nothing to do.
    return std::chrono::microseconds(int64_t(seconds * 1e6) + 200);
}

std::chrono::microseconds PacedDevice::pollInterval() const
{
    if (m_speed <= 0)
        return std::chrono::microseconds(1000);
    const double seconds = double(m_lead) / 4 / (double(m_format.bytesPerSecond()) * m_speed);
    const auto micros = int64_t(seconds * 1e6);
    return std::chrono::microseconds(std::clamp<int64_t>(micros, 500, 10000));
}

} // namespace platform
