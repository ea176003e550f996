// Helpers of the install tests: a fresh `cmake --install` of this build into
// a scratch prefix, and shell commands with their whole output.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace install_testing {

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a whole command line (a chain of commands too) and returns its status;
// output gets everything it printed.
inline int Shell(const std::string& command, std::string* output)
{
    return testing_support::RunCommand("( " + command + " ) < /dev/null", output);
}

// Installs the build into folder/prefix and returns the prefix (no trailing
// '/'); empty, with a failure recorded, when the install fails.
inline std::string InstallInto(const std::string& folder)
{
    std::string prefix = folder + "prefix";
    std::string output;
    int status = Shell(std::string(VOXBANK_CMAKE) + " --install " + Quoted(VOXBANK_BUILD_DIR) + " --prefix " +
                           Quoted(prefix),
                       &output);
    EXPECT_EQ(status, 0) << output;
    return status == 0 ? prefix : std::string();
}

// The hosts of a command line must not inherit the test process's
// application folder.
inline std::string WithoutAppFolderVariable(const std::string& commands)
{
    return "unset VOXBANK_APP_FOLDER; " + commands;
}

// The example kit (WAV files made with sox and its voice list) in folder/kit.
inline std::string MakeExampleKit(const std::string& folder)
{
    std::string kit = folder + "kit";
    std::string output;
    EXPECT_EQ(Shell("mkdir -p " + Quoted(kit) + " && " + std::string(VOXBANK_SOURCE_DIR) + "/examples/make-kit.sh " +
                        Quoted(kit),
                    &output),
              0)
        << output;
    return kit + "/kit.lst";
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace install_testing
