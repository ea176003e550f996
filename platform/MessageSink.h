// The one place where the libraries' message boxes go. Hosts install their
// own handler; the default writes one line on stderr.
#pragma once

#include <string>

namespace platform {

enum BoxType : unsigned {
    kBoxPlain = 0x00,
    kBoxError = 0x10,
    kBoxWarning = 0x30,
    kBoxInformation = 0x40,
};

using MessageHandler = void (*)(void* user, const char* caption, const char* text, unsigned boxType);

void setMessageHandler(MessageHandler handler, void* user);
void showMessageBox(const std::string& caption, const std::string& text, unsigned boxType);

// While it lives, keeps the texts of the messages shown on this thread (they
// still reach the handler), for a caller that wants the reason of a refusal
// without taking the host's sink away. Captures nest; the innermost keeps.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The texts in order, one a line.
    const std::string& text() const { return m_text; }

private:
    friend void showMessageBox(const std::string&, const std::string&, unsigned);
    MessageCapture* m_outer;
    std::string m_text;
};

} // namespace platform
