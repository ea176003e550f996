// The command lines of both hosts: one table per program that names its
// commands, their arguments, options and work, from which the parser, the
// help texts, the one-line usage errors and the main loop are all made.
//
// Exit status: 0 success, 1 a failed operation, 2 a usage error.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Option {
    const char* name;  // "--json", "-q"
    const char* value; // the value's placeholder ("DIR"), or nullptr for a flag
    const char* help;  // lines of the help text, '\n' between them
    // For a value that may be left out: whether the next argument is one
    // (else it stays an argument of the command). Null: the value is needed.
    bool (*takesNext)(const std::string& next) = nullptr;
};

struct Parsed;

struct Command {
    const char* name;
    const char* form; // what follows the name: "[--json] FILE.dat"
    const char* help; // what it does, lines joined by '\n'
    std::vector<Option> options;
    size_t minArguments;
    size_t maxArguments;
    // The command's work on a well-formed call; returns the exit status.
    int (*run)(const Parsed& call) = nullptr;
};

struct Program {
    const char* name;
    const char* form;            // what follows the name: "[OPTIONS] COMMAND ARGS"
    std::vector<Option> options; // taken before or after the command
    std::vector<Command> commands;
    const char* epilogue; // help text after the options (environment), or nullptr
};

// Options as given ("" for a flag; the last value for one given twice) and
// the arguments in order.
struct Parsed {
    std::map<std::string, std::string> options;
    std::vector<std::string> arguments;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    // The value, or fallback when the option was not given.
    std::string value(const std::string& name, const std::string& fallback = "") const;
};

struct Invocation {
    enum class Outcome { Run, Help, Version, Misuse };
    Outcome outcome = Outcome::Misuse;
    const Command* command = nullptr; // null: none named (or an unknown one)
    Parsed parsed;                    // the program's options and the command's together
};

// Reads argv after the program name. "--help"/"-h" anywhere asks for help
// (of the command when one is named), "--" ends the options; "--name=value"
// is the same as "--name value". A misuse has already been printed.
Invocation ParseCommandLine(const Program& program, int argc, char** argv);

// What a host adds to the main loop that both share.
struct Host {
    const Program& program;
    const char* version; // printed by --version after the program's name
    // Reads the program's own options before the command runs: the exit
    // status of a misuse, or kExitSuccess to go on.
    int (*configure)(const Parsed& call);
};

// The main loop: parses argv against the host's table, answers --help and
// --version, configures the host and runs the command. Returns the exit
// status.
int RunHost(const Host& host, int argc, char** argv);

// -q and -v exclude each other: the usage error when both are given, else
// kExitSuccess.
int CheckQuietOrVerbose(const Parsed& call);

// The whole help, or one command's.
void PrintHelp(const Program& program, FILE* out);
void PrintCommandHelp(const Program& program, const Command& command, FILE* out);

// A usage error: one line on stderr, the problem and the form of the command
// (or of the program) with where to read more. Returns kExitUsage. Commands
// call it for values the table cannot check; the command is the one that
// ParseCommandLine found last.
int UsageError(const std::string& problem);

// Text safe to print: control bytes escaped.
std::string Printable(const std::string& text);

} // namespace cli
