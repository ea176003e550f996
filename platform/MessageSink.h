// The one place where the libraries' message boxes go. Hosts install their
// own handler; the default writes one line on stderr.
#pragma once

#include <string>
#include <vector>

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

// While it lives, the messages shown on this thread wait in it instead of
// reaching the handler, for a caller that may learn a better reason for a
// failure only at its end (a file cut while it was read) and then tells that
// one alone. drop() forgets them; otherwise they are shown, in order, when
// the hold ends. Holds nest.
class MessageHold {
public:
    MessageHold();
    ~MessageHold();
    MessageHold(const MessageHold&) = delete;
    MessageHold& operator=(const MessageHold&) = delete;

    void drop() { m_held.clear(); }

private:
    friend void showMessageBox(const std::string&, const std::string&, unsigned);
    struct Held {
        std::string caption;
        std::string text;
        unsigned boxType;
    };
    MessageHold* m_outer;
    std::vector<Held> m_held;
};

} // namespace platform
