#include "platform/MessageSink.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

void printToStderr(void*, const char* caption, const char* text, unsigned boxType)
{
    const char* kind = boxType == kBoxError ? "error" : boxType == kBoxWarning ? "warning" : "info";
    std::fprintf(stderr, "%s: %s: %s\n", caption, kind, text);
}

struct Sink {
    std::mutex mutex;
    MessageHandler handler = printToStderr;
    void* user = nullptr;
};

Sink& sink()
{
    static Sink instance;
    return instance;
}

thread_local MessageCapture* t_capture = nullptr;
thread_local MessageHold* t_hold = nullptr;

} // namespace

void setMessageHandler(MessageHandler handler, void* user)
{
    std::lock_guard lock(sink().mutex);
    sink().handler = handler ? handler : printToStderr;
    sink().user = handler ? user : nullptr;
}

MessageCapture::MessageCapture() : m_outer(std::exchange(t_capture, this)) {}

MessageCapture::~MessageCapture() { t_capture = m_outer; }

MessageHold::MessageHold() : m_outer(std::exchange(t_hold, this)) {}

MessageHold::~MessageHold()
{
    t_hold = m_outer;
    try {
        for (const Held& message : m_held)
            showMessageBox(message.caption, message.text, message.boxType);
    } catch (...) {
        // Out of memory while passing them on: the rest is lost, not the host.
    }
}

void showMessageBox(const std::string& caption, const std::string& text, unsigned boxType)
{
    if (t_hold) {
        try {
            t_hold->m_held.push_back({caption, text, boxType});
            return;
        } catch (...) {
            // Without room to hold it, the message is shown now.
        }
    }
    if (t_capture)
        t_capture->m_text += (t_capture->m_text.empty() ? "" : "\n") + text;
    MessageHandler handler;
    void* user;
    {
        std::lock_guard lock(sink().mutex);
        handler = sink().handler;
        user = sink().user;
    }
    handler(user, caption.c_str(), text.c_str(), boxType);
}

} // namespace platform
