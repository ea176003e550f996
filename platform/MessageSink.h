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
// Installs handler as setMessageHandler does and gives back the handler it
// replaces (never null) and its user, for a caller that listens for a while.
MessageHandler exchangeMessageHandler(MessageHandler handler, void* user, void** previousUser);
void showMessageBox(const std::string& caption, const std::string& text, unsigned boxType);

} // namespace platform
