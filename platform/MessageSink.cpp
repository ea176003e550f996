#include "platform/MessageSink.h"

#include <cstdio>
#include <mutex>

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

} // namespace

void setMessageHandler(MessageHandler handler, void* user)
{
    std::lock_guard lock(sink().mutex);
    sink().handler = handler ? handler : printToStderr;
    sink().user = handler ? user : nullptr;
}

MessageHandler exchangeMessageHandler(MessageHandler handler, void* user, void** previousUser)
{
    std::lock_guard lock(sink().mutex);
    MessageHandler previous = sink().handler;
    *previousUser = sink().user;
    sink().handler = handler ? handler : printToStderr;
    sink().user = handler ? user : nullptr;
    return previous;
}

void showMessageBox(const std::string& caption, const std::string& text, unsigned boxType)
{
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
