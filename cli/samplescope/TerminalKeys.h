// Single key presses from an interactive terminal: while an object of this
// class lives, stdin (when it is the terminal of the foreground job) is in
// non-canonical mode without echo; the destructor, the signal handler and
// the exit handler put the saved mode back. Ctrl-C keeps raising SIGINT.
#pragma once

namespace cli {

class TerminalKeys {
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // True when keys can be read.
    bool active() const { return m_active; }
    // The next key pressed, or -1 when none is waiting.
    int readKey();

    // Puts the saved mode back (safe in a signal handler).
    static void restore();

private:
    bool m_active = false;
};

} // namespace cli
