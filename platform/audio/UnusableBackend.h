// Stands in for an output choice that names no output (a mistyped
// SAMPLESCOPE_OUTPUT): it has no numbered devices, the mapper describes
// itself so that a player gets as far as the open, and every open fails
// with the reason the choice was refused. Falling back to another output
// instead would play where the user did not ask.
#pragma once

#include "platform/WaveOut.h"

#include <string>

namespace platform {

class UnusableBackend final : public WaveOutBackend {
public:
    explicit UnusableBackend(std::string reason) : m_reason(std::move(reason)) {}

    uint32_t deviceCount() override { return 0; }
    uint32_t capabilities(uint32_t device, WAVEOUTCAPSA& caps) override;
    uint32_t queryFormat(uint32_t device, const WAVEFORMATEX& format) override;
    uint32_t open(uint32_t device, const WAVEFORMATEX& format, const WaveOutNotify& notify,
                  std::unique_ptr<WaveOutStream>& stream, std::string& reason) override;

private:
    const std::string m_reason;
};

} // namespace platform
