#include "cli/samplescope/TerminalKeys.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

struct termios g_savedMode;
volatile sig_atomic_t g_modeChanged = 0;

} // namespace

TerminalKeys::TerminalKeys()
{
    // A job in the background would be stopped by changing the mode.
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp())
        return;
    if (tcgetattr(STDIN_FILENO, &g_savedMode) != 0)
        return;
    struct termios raw = g_savedMode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    static bool exitHandlerInstalled = false;
    if (!exitHandlerInstalled) {
        std::atexit(restore);
        exitHandlerInstalled = true;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return;
    g_modeChanged = 1;
    m_active = true;
}

TerminalKeys::~TerminalKeys() { restore(); }

int TerminalKeys::readKey()
{
    if (!m_active)
        return -1;
    unsigned char key;
    return read(STDIN_FILENO, &key, 1) == 1 ? key : -1;
}

void TerminalKeys::restore()
{
    if (g_modeChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
        g_modeChanged = 0;
    }
}

} // namespace cli
