#include "cli/samplescope/ProgressLine.h"
#include "voxbank/common/EscapedText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

constexpr int kBarWidth = 30;

std::mutex& OutputMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Whether a redrawn line is showing on the terminal (cleared before a message).
bool g_lineShown = false;

} // namespace

std::string FormatTime(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    long tenths = std::lround(seconds * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

ProgressLine::ProgressLine(uint32_t bytesPerBlock, uint32_t bytesPerSecond, uint32_t dataSize)
    : m_bytesPerBlock(bytesPerBlock), m_bytesPerSecond(bytesPerSecond), m_dataSize(dataSize),
      m_terminal(isatty(STDERR_FILENO) != 0)
{}

std::string ProgressLine::text(int position, int range, bool paused) const
{
    int filled = range > 0 ? static_cast<int>(static_cast<int64_t>(kBarWidth) * std::clamp(position, 0, range) / range)
                           : 0;
    std::string bar = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
    char line[160];
    if (m_bytesPerSecond == 0) {
        std::snprintf(line, sizeof line, "%s block %d of %d%s", bar.c_str(), position, range,
                      paused ? "  (paused)" : "");
        return line;
    }
    uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(std::max(position, 0)) * m_bytesPerBlock, m_dataSize);
    double elapsed = static_cast<double>(bytes) / m_bytesPerSecond;
    double total = static_cast<double>(m_dataSize) / m_bytesPerSecond;
    std::snprintf(line, sizeof line, "%s block %d of %d  %s / %s%s", bar.c_str(), position, range,
                  FormatTime(elapsed).c_str(), FormatTime(total).c_str(), paused ? "  (paused)" : "");
    return line;
}

void ProgressLine::update(int position, int range, bool paused)
{
    std::string line = text(position, range, paused);
    if (line == m_lastDrawn)
        return;
    auto now = std::chrono::steady_clock::now();
    auto pace = m_terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (now - m_lastTime < pace)
        return;
    m_lastTime = now;
    draw(line, false);
}

void ProgressLine::finish(int position, int range, bool paused) { draw(text(position, range, paused), true); }

void ProgressLine::draw(const std::string& line, bool final)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    m_lastDrawn = line;
    if (m_terminal) {
        std::fprintf(stderr, "\r\033[K%s%s", line.c_str(), final ? "\n" : "");
        g_lineShown = !final;
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

void ProgressLine::printMessage(const std::string& line)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    if (g_lineShown) {
        std::fputs("\r\033[K", stderr);
        g_lineShown = false;
    }
    std::fprintf(stderr, "%s\n", EscapedText(line, Escape::ControlsKeepingLineEnds).c_str());
    std::fflush(stderr);
}

} // namespace cli
