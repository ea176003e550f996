// The progress line on stderr: a bar, block k of N, the time of that block
// in the sample and the sample's length. On a terminal the line is redrawn
// in place; elsewhere (logs, pipes) whole lines are written, at most one a
// second, and the last state always.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace cli {

class ProgressLine {
public:
    // [in] bytesPerBlock, bytesPerSecond, dataSize: what turns blocks into times.
    ProgressLine(uint32_t bytesPerBlock, uint32_t bytesPerSecond, uint32_t dataSize);

    // Draws when the text changed and the pace allows.
    void update(int position, int range, bool paused);
    // Draws the state as it is and ends the line.
    void finish(int position, int range, bool paused);

    // The text of one state, without line control.
    std::string text(int position, int range, bool paused) const;

    // Messages printed while the line is shown go through here, so that they
    // do not run into it. Safe from any thread.
    static void printMessage(const std::string& line);

private:
    void draw(const std::string& line, bool final);

    uint32_t m_bytesPerBlock;
    uint32_t m_bytesPerSecond;
    uint32_t m_dataSize;
    bool m_terminal;
    std::string m_lastDrawn;
    std::chrono::steady_clock::time_point m_lastTime{};
};

// "m:ss.s"
std::string FormatTime(double seconds);

} // namespace cli
