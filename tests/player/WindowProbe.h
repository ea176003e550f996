// A window for the window tests: it records what its message map receives,
// on which thread, and paints its background in one colour when erased.
#pragma once

#include "platform/draw/Window.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

constexpr uint32_t kProbeMessage = 0x0CC2;

class WindowProbe : public platform::Window {
public:
    struct Received {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        std::thread::id thread;
    };

    explicit WindowProbe(platform::Colour background = 0x000000) : m_background(background) {}
    ~WindowProbe() override { DestroyWindow(); }

    std::vector<Received> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    size_t erases() const { return count(platform::WM_ERASEBKGND); }
    size_t count(uint32_t message) const
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const Received& event : m_received)
            n += event.message == message;
        return n;
    }
    // True once `message` came at least `atLeast` times.
    bool waitFor(uint32_t message, size_t atLeast, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            size_t n = 0;
            for (const Received& event : m_received)
                n += event.message == message;
            return n >= atLeast;
        });
    }

protected:
    static const platform::MessageMap* GetThisMessageMap()
    {
        using Handler = intptr_t (platform::Window::*)(uint64_t, int64_t);
        static const platform::MessageMapEntry entries[] = {
            {platform::WM_ERASEBKGND, static_cast<Handler>(&WindowProbe::onErase)},
            {kProbeMessage, static_cast<Handler>(&WindowProbe::onProbe)},
            {0, nullptr},
        };
        static const platform::MessageMap map = {platform::Window::GetThisMessageMap(), entries};
        return &map;
    }
    const platform::MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

private:
    intptr_t onErase(uint64_t wParam, int64_t lParam)
    {
        {
            ClientDC client(*this);
            client.dc().fillRect(GetClientRect(), m_background);
        }
        record(platform::WM_ERASEBKGND, wParam, lParam);
        return 1;
    }
    intptr_t onProbe(uint64_t wParam, int64_t lParam)
    {
        record(kProbeMessage, wParam, lParam);
        return 0;
    }
    void record(uint32_t message, uint64_t wParam, int64_t lParam)
    {
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back({message, wParam, lParam, std::this_thread::get_id()});
        }
        m_changed.notify_all();
    }

    platform::Colour m_background;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
};

} // namespace testing_support
