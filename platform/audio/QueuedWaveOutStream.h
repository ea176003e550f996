// The stream handle of every output: header bookkeeping and device
// controls here, playing in the shared OutputQueue.
#pragma once

#include "platform/WaveOut.h"
#include "platform/audio/OutputDevice.h"
#include "platform/audio/OutputFormat.h"

#include <memory>

namespace platform {

class OutputQueue;

class QueuedWaveOutStream final : public WaveOutStream {
public:
    // Starts the output thread and sends WOM_OPEN; MMSYSERR_NOMEM when no
    // thread could be made.
    static uint32_t open(std::unique_ptr<OutputDevice> device, const OutputFormat& format, const WaveOutNotify& notify,
                         uint32_t deviceId, std::unique_ptr<WaveOutStream>& stream);
    ~QueuedWaveOutStream() override;

    uint32_t prepareHeader(WAVEHDR& header) override;
    uint32_t unprepareHeader(WAVEHDR& header) override;
    uint32_t write(WAVEHDR& header) override;
    uint32_t pause() override;
    uint32_t restart() override;
    uint32_t reset() override;
    uint32_t close() override;
    uint32_t deviceId(uint32_t& id) override;
    uint32_t setVolume(uint32_t volume) override;
    uint32_t getVolume(uint32_t& volume) override;
    uint32_t setPitch(uint32_t pitch) override;
    uint32_t getPitch(uint32_t& pitch) override;
    uint32_t setPlaybackRate(uint32_t rate) override;
    uint32_t getPlaybackRate(uint32_t& rate) override;
    std::string failure() override;

private:
    QueuedWaveOutStream(std::shared_ptr<OutputQueue> queue, uint32_t deviceId);

    std::shared_ptr<OutputQueue> m_queue;
    const uint32_t m_deviceId;
    bool m_closed = false;
};

} // namespace platform
