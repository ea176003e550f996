// What one open output device does for the queue that feeds it. Only the
// queue's own thread calls these, so a device needs no lock of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // Takes whole frames from data without waiting; 0 when it has no room.
    virtual size_t play(const uint8_t* data, size_t bytes) = 0;
    // Bytes taken that have not been heard yet.
    virtual uint64_t pendingBytes() = 0;
    // The queue has nothing more for now: start playing what was taken even
    // when it is less than the device waits for.
    virtual void flush() {}
    // Stop and go on playing. Both return how many taken bytes were thrown
    // away unheard; the queue hands them over again.
    virtual uint64_t pause() = 0;
    virtual uint64_t resume() = 0;
    // Throws away everything unheard; the device is ready for new data.
    virtual void drop() = 0;
    // How much the queue offers in one play call.
    virtual size_t chunkBytes() const = 0;
    // How long to wait before asking again when the device is full or
    // draining.
    virtual std::chrono::microseconds pollInterval() const = 0;
    // How long the queue may sleep now that it has fed what it could:
    // toHear more bytes heard ends the oldest buffer; pending bytes are
    // taken and unheard; hungry says the queue holds more than the device
    // took, and it must not run dry before it is fed again. A device that
    // keeps time may let several buffers end in one sleep while it holds
    // enough; one that does not polls.
    virtual std::chrono::microseconds sleepTime(uint64_t toHear, uint64_t pending, bool hungry) const
    {
        (void)toHear;
        (void)pending;
        (void)hungry;
        return pollInterval();
    }
    // Why the device can play nothing more (its server went away, its file
    // could not be written), or "" while it plays.
    virtual std::string failure() const { return {}; }
    // Whether a call into the device can be held by something outside the
    // process (a sound server that stops answering). Only then does a reset
    // or a close stop waiting for the output thread after a while: a device
    // of our own is waited for until it has finished, its file included.
    virtual bool mayHang() const { return true; }
    // The device took and played nothing for `waited` while it had data:
    // returns why, in words for the user. Afterwards the device is only
    // released, and its release must not wait for it.
    virtual std::string unresponsive(std::chrono::milliseconds waited);
};

} // namespace platform
