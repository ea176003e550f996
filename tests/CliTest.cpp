// The command-line host as a user runs it.
#include "TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

int Cli(const std::string& args, std::string* output)
{
    return RunCommand(std::string(VOXBANK_CLI_PATH) + " --app-folder " + AppFolder() + " " + args, output);
}

// redirect applies to the host alone, before RunCommand joins stderr to stdout.
int CliRedirected(const std::string& args, const std::string& redirect, std::string* output)
{
    return RunCommand("{ " + std::string(VOXBANK_CLI_PATH) + " --app-folder " + AppFolder() + " " + args + " " +
                          redirect + "; }",
                      output);
}

} // namespace

// Help and version on stdout with status 0; a usage error is one line on
// stderr naming the form and where to read more, with status 2.
TEST(Cli, HelpVersionAndUsage)
{
    struct Case {
        const char* args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        {"--help", 0, "usage: voxbank"},
        {"--version", 0, "voxbank 1.0.0\n"},
        {"--help", 0, "new-list [--json] FOLDER [--out LIST.lst]"},
        {"--help", 0, "inspect [--json] FILE.dat"},
        {"build --help", 0, "usage: voxbank build OUT.dat LIST.lst\n"},
        {"new-list x --help", 0, "--out LIST.lst"},
        {"", 2,
         "error: no command given (usage: voxbank [--app-folder DIR] [-q|-v] COMMAND ARGS; voxbank --help "
         "lists the commands)\n"},
        {"frobnicate", 2, "error: unknown command \"frobnicate\" (usage: voxbank "},
        {"build only-one-arg.dat", 2, "error: voxbank build takes OUT.dat LIST.lst (voxbank build --help for more)\n"},
        {"check", 2, "error: voxbank check takes [--json] FILE.dat"},
        {"inspect a.dat b.dat", 2, "error: voxbank inspect takes [--json] FILE.dat"},
        {"new-list some-folder --out", 2, "error: --out needs LIST.lst (usage: voxbank new-list "},
        {"check --frob a.dat", 2, "error: voxbank check has no option \"--frob\""},
        {"-q -v check a.dat", 2, "error: -q and -v exclude each other"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunCommand(std::string(VOXBANK_CLI_PATH) + " " + c.args, &output), c.status) << c.args;
        EXPECT_NE(output.find(c.shows), std::string::npos) << c.args << "\n" << output;
        if (c.status == 2) {
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << c.args << "\n" << output;
        }
    }
}

TEST(Cli, FailuresArePrintedAsErrorsWithStatusOne)
{
    std::string output;
    EXPECT_EQ(Cli("build " + ScratchFolder() + "out.dat " + ScratchFolder() + "missing.lst", &output), 1);
    EXPECT_NE(output.find("error: Can't find the LST file"), std::string::npos) << output;
    EXPECT_FALSE(FileExists(ScratchFolder() + "out.dat"));
    // A text kept from the original gets a second line on what to do.
    const std::string missing = ScratchFolder() + "missing.dat";
    EXPECT_EQ(Cli("check " + missing, &output), 1);
    EXPECT_EQ(output,
              "error: The file is not exist: " + missing + "\n  no such data file; name an existing FILE.dat\n");
}

TEST(Cli, AppFolderMustComeWithAFolder)
{
    std::string output;
    for (const char* args : {" --app-folder", " --app-folder '' check a.dat"}) {
        EXPECT_EQ(RunCommand(std::string(VOXBANK_CLI_PATH) + args, &output), 2) << args;
        EXPECT_NE(output.find("--app-folder needs "), std::string::npos) << output;
    }
}

// A refused call still prints its one object on stdout, naming its input and
// carrying the messages that stderr shows as lines.
TEST(Cli, JsonOfARefusedCallNamesTheInputAndCarriesTheMessages)
{
    const std::string missing = ScratchFolder() + "missing.dat";
    const std::string noFolder = ScratchFolder() + "no-folder";
    struct Case {
        std::string args;
        std::string begins;
        std::string ends;
        std::string stderrShows;
    };
    const Case cases[] = {
        {"open --json " + missing, "{\n  \"file\": \"" + missing + "\",\n  \"opened\": false,\n",
         "  \"messages\": [\n    {\"boxType\": 16, \"text\": \"Open dat file failed: " + missing + "\\u000a" + missing +
             ": No such file or directory\"}\n  ]\n}\n",
         "error: Open dat file failed: " + missing + "\n" + missing + ": No such file or directory\n"},
        {"inspect --json " + missing, "{\n  \"file\": \"" + missing + "\",\n  \"consistent\": false,\n",
         "  ],\n  \"messages\": []\n}\n", ""},
        {"new-list --json " + noFolder, "{\n",
         "  \"messages\": [\n    {\"boxType\": 16, \"text\": \"The folder is not exist: " + noFolder + "\"}\n  ]\n}\n",
         "error: The folder is not exist: " + noFolder + "\n"},
    };
    for (const Case& c : cases) {
        std::string json, errors;
        EXPECT_EQ(CliRedirected(c.args, "2>/dev/null", &json), 1) << c.args;
        EXPECT_EQ(json.rfind(c.begins, 0), 0u) << c.args << "\n" << json;
        EXPECT_TRUE(json.ends_with(c.ends)) << c.args << "\n" << json;
        EXPECT_EQ(CliRedirected(c.args, "2>&1 >/dev/null", &errors), 1) << c.args;
        EXPECT_EQ(errors, c.stderrShows) << c.args;
    }
}
