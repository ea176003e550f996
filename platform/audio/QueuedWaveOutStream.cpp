#include "platform/audio/QueuedWaveOutStream.h"

#include "platform/audio/OutputQueue.h"

#include <atomic>
#include <new>

namespace platform {

uint32_t QueuedWaveOutStream::open(std::unique_ptr<OutputDevice> device, const OutputFormat& format,
                                   const WaveOutNotify& notify, uint32_t deviceId,
                                   std::unique_ptr<WaveOutStream>& stream)
{
    auto queue = std::make_shared<OutputQueue>(std::move(device), format, notify);
    std::unique_ptr<QueuedWaveOutStream> opened(new (std::nothrow) QueuedWaveOutStream(queue, deviceId));
    if (!opened || !queue->start(opened.get()))
        return MMSYSERR_NOMEM;
    queue->notify(WOM_OPEN, 0);
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
}

QueuedWaveOutStream::QueuedWaveOutStream(std::shared_ptr<OutputQueue> queue, uint32_t deviceId)
    : m_queue(std::move(queue)), m_deviceId(deviceId)
{}

QueuedWaveOutStream::~QueuedWaveOutStream()
{
    if (!m_closed)
        m_queue->abandon();
}

uint32_t QueuedWaveOutStream::prepareHeader(WAVEHDR& header)
{
    std::atomic_ref<uint32_t>(header.dwFlags).fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::unprepareHeader(WAVEHDR& header)
{
    if (headerFlags(header) & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    std::atomic_ref<uint32_t>(header.dwFlags).fetch_and(~uint32_t(WHDR_PREPARED));
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::write(WAVEHDR& header) { return m_queue->write(header); }

uint32_t QueuedWaveOutStream::pause()
{
    m_queue->pause();
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::restart()
{
    m_queue->restart();
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::reset()
{
    m_queue->reset();
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::close()
{
    const uint32_t result = m_queue->stop();
    if (result != MMSYSERR_NOERROR)
        return result;
    m_closed = true;
    m_queue->notify(WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::deviceId(uint32_t& id)
{
    id = m_deviceId;
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::setVolume(uint32_t volume)
{
    m_queue->setVolume(volume);
    return MMSYSERR_NOERROR;
}

uint32_t QueuedWaveOutStream::getVolume(uint32_t& volume)
{
    volume = m_queue->volume();
    return MMSYSERR_NOERROR;
}

std::string QueuedWaveOutStream::failure() { return m_queue->failure(); }

uint32_t QueuedWaveOutStream::setPitch(uint32_t) { return MMSYSERR_NOTSUPPORTED; }
uint32_t QueuedWaveOutStream::getPitch(uint32_t&) { return MMSYSERR_NOTSUPPORTED; }
uint32_t QueuedWaveOutStream::setPlaybackRate(uint32_t) { return MMSYSERR_NOTSUPPORTED; }
uint32_t QueuedWaveOutStream::getPlaybackRate(uint32_t&) { return MMSYSERR_NOTSUPPORTED; }

} // namespace platform
