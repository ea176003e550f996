// The line both hosts print before their usage text when a command is
// given the wrong arguments or does not exist.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

struct CommandForm {
    const char* name;
    const char* arguments;
};

// command as the user typed it, already made safe to print.
template <size_t N>
void PrintMisuse(const char* program, const std::string& command, const CommandForm (&forms)[N])
{
    for (const CommandForm& form : forms) {
        if (command == form.name) {
            std::fprintf(stderr, "error: %s %s takes %s\n", program, form.name, form.arguments);
            return;
        }
    }
    std::fprintf(stderr, "error: unknown command \"%s\"\n", command.c_str());
}

} // namespace cli
