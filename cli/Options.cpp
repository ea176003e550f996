#include "cli/Options.h"

#include "voxbank/common/EscapedText.h"

#include <cstring>

namespace cli {

namespace {

// What a usage error names: set by the parse, read by UsageError.
const Program* g_program = nullptr;
const Command* g_command = nullptr;

const Option* FindOption(const std::vector<Option>& options, const std::string& name)
{
    for (const Option& option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

const Command* FindCommand(const Program& program, const std::string& name)
{
    for (const Command& command : program.commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// "--name" or "-q", without a "=value".
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

// Help lines: the label at two spaces, the text at column 28 (starting on
// the next line when the label is longer).
void PrintEntry(FILE* out, const std::string& label, const char* help)
{
    constexpr size_t kTextColumn = 28;
    std::vector<std::string> lines;
    for (const char* text = help ? help : ""; *text;) {
        const char* end = std::strchr(text, '\n');
        lines.emplace_back(text, end ? end : text + std::strlen(text));
        text = end ? end + 1 : text + lines.back().size();
    }
    std::string first = "  " + label;
    size_t next = 0;
    if (first.size() < kTextColumn && !lines.empty()) {
        first.resize(kTextColumn, ' ');
        first += lines[next++];
    }
    std::fprintf(out, "%s\n", first.c_str());
    for (; next < lines.size(); ++next)
        std::fprintf(out, "%s%s\n", std::string(kTextColumn, ' ').c_str(), lines[next].c_str());
}

std::string OptionLabel(const Option& option)
{
    return option.value ? std::string(option.name) + " " + option.value : std::string(option.name);
}

} // namespace

std::string Printable(const std::string& text) { return EscapedText(text, Escape::Controls); }

std::string Parsed::value(const std::string& name, const std::string& fallback) const
{
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

Invocation ParseCommandLine(const Program& program, int argc, char** argv)
{
    g_program = &program;
    g_command = nullptr;
    Invocation call;
    bool help = false, version = false, optionsEnded = false;
    std::string problem;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || !LooksLikeOption(arg)) {
            if (!call.command && !optionsEnded && problem.empty()) {
                call.command = FindCommand(program, arg);
                g_command = call.command;
                if (!call.command)
                    problem = "unknown command " + Quoted(arg);
            } else {
                call.parsed.arguments.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version" && !call.command) {
            version = true;
            continue;
        }
        std::string name = arg, value;
        const size_t equals = arg.find('=');
        const bool inlineValue = arg.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const Option* option = FindOption(program.options, name);
        if (!option && call.command)
            option = FindOption(call.command->options, name);
        if (!option) {
            if (problem.empty())
                problem = (call.command ? std::string(program.name) + " " + call.command->name + " has no option "
                                        : "unknown option ") +
                          Quoted(name);
            continue;
        }
        if (option->value && !inlineValue && option->takesNext) {
            if (i + 1 < argc && option->takesNext(argv[i + 1]))
                value = argv[++i];
        } else if (option->value && !inlineValue) {
            if (i + 1 >= argc) {
                if (problem.empty())
                    problem = name + " needs " + option->value;
                continue;
            }
            value = argv[++i];
        } else if (!option->value && inlineValue) {
            if (problem.empty())
                problem = name + " takes no value";
            continue;
        }
        call.parsed.options[name] = value;
    }
    if (help) {
        call.outcome = Invocation::Outcome::Help;
        if (call.command)
            PrintCommandHelp(program, *call.command, stdout);
        else
            PrintHelp(program, stdout);
        return call;
    }
    if (version && problem.empty() && !call.command) {
        call.outcome = Invocation::Outcome::Version;
        return call;
    }
    if (problem.empty() && !call.command)
        problem = "no command given";
    bool misuse = !problem.empty();
    if (!misuse) {
        // The form says what is wrong: the problem stays empty.
        const size_t count = call.parsed.arguments.size();
        misuse = count < call.command->minArguments || count > call.command->maxArguments;
    }
    if (misuse) {
        UsageError(problem);
        call.outcome = Invocation::Outcome::Misuse;
        return call;
    }
    call.outcome = Invocation::Outcome::Run;
    return call;
}

int RunHost(const Host& host, int argc, char** argv)
{
    const Invocation call = ParseCommandLine(host.program, argc, argv);
    switch (call.outcome) {
    case Invocation::Outcome::Help: return kExitSuccess;
    case Invocation::Outcome::Version: std::printf("%s %s\n", host.program.name, host.version); return kExitSuccess;
    case Invocation::Outcome::Misuse: return kExitUsage;
    case Invocation::Outcome::Run: break;
    }
    if (const int status = host.configure(call.parsed); status != kExitSuccess)
        return status;
    return call.command->run(call.parsed);
}

int CheckQuietOrVerbose(const Parsed& call)
{
    if (call.has("-q") && call.has("-v"))
        return UsageError("-q and -v exclude each other");
    return kExitSuccess;
}

int UsageError(const std::string& problem)
{
    if (!g_program) {
        std::fprintf(stderr, "error: %s\n", problem.c_str());
        return kExitUsage;
    }
    const std::string program = g_program->name;
    const std::string named = g_command ? program + " " + g_command->name : program;
    const std::string form = named + " " + (g_command ? g_command->form : g_program->form);
    const std::string more = g_command ? program + " " + g_command->name + " --help for more"
                                       : program + " --help lists the commands";
    if (problem.empty())
        std::fprintf(stderr, "error: %s takes %s (%s)\n", named.c_str(), g_command ? g_command->form : g_program->form,
                     more.c_str());
    else
        std::fprintf(stderr, "error: %s (usage: %s; %s)\n", problem.c_str(), form.c_str(), more.c_str());
    return kExitUsage;
}

void PrintHelp(const Program& program, FILE* out)
{
    std::fprintf(out, "usage: %s %s\n\ncommands:\n", program.name, program.form);
    for (const Command& command : program.commands)
        PrintEntry(out, std::string(command.name) + " " + command.form, command.help);
    std::fputs("\noptions:\n", out);
    for (const Option& option : program.options)
        PrintEntry(out, OptionLabel(option), option.help);
    PrintEntry(out, "--help", "show this text; COMMAND --help: that command's");
    PrintEntry(out, "--version", "show the version");
    for (const Command& command : program.commands) {
        if (command.options.empty())
            continue;
        std::fprintf(out, "\n%s options:\n", command.name);
        for (const Option& option : command.options)
            PrintEntry(out, OptionLabel(option), option.help);
    }
    if (program.epilogue)
        std::fprintf(out, "\n%s", program.epilogue);
}

void PrintCommandHelp(const Program& program, const Command& command, FILE* out)
{
    std::fprintf(out, "usage: %s %s %s\n\n", program.name, command.name, command.form);
    PrintEntry(out, command.name, command.help);
    if (!command.options.empty()) {
        std::fputs("\noptions:\n", out);
        for (const Option& option : command.options)
            PrintEntry(out, OptionLabel(option), option.help);
    }
    std::fputs("\ncommon options:\n", out);
    for (const Option& option : program.options)
        PrintEntry(out, OptionLabel(option), option.help);
    PrintEntry(out, "--help", "show this text");
}

} // namespace cli
