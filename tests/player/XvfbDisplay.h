// An Xvfb server of this test process, on a display number that the server
// picks itself (-displayfd), so that test processes running side by side do
// not meet. Started on first use, stopped when the process ends. Where the
// run shares one server (VOXBANK_TEST_DISPLAY_FILE names the file with its
// name, see tests/support/shared-xvfb.sh), that one is used instead and
// never stopped or killed here.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

class XvfbDisplay {
public:
    // The process's server; check running() and failure().
    static XvfbDisplay& instance()
    {
        static XvfbDisplay display;
        return display;
    }

    bool running() const { return m_pid > 0 || m_shared; }
    // Why there is no server (for GTEST_SKIP).
    const std::string& failure() const { return m_failure; }
    // ":N", also set as DISPLAY.
    const std::string& name() const { return m_name; }

    // Kills the server at once, as a display that goes away.
    void killNow()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    ~XvfbDisplay()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

private:
    XvfbDisplay()
    {
        if (const char* shared = std::getenv("VOXBANK_TEST_DISPLAY_FILE")) {
            std::ifstream file(shared);
            std::getline(file, m_name);
            if (m_name.empty()) {
                m_failure = std::string("the shared display's name is not in ") + shared;
                return;
            }
            m_shared = true;
            setenv("DISPLAY", m_name.c_str(), 1);
            return;
        }
        std::string program = findProgram("Xvfb");
        if (program.empty()) {
            m_failure = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            m_failure = "no pipe for Xvfb";
            return;
        }
        pid_t pid = fork();
        if (pid == 0)
            runServer(program, fds[1]);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            m_failure = "cannot start Xvfb";
            return;
        }
        m_pid = pid;
        std::string number = readDisplayNumber(fds[0]);
        close(fds[0]);
        if (number.empty()) {
            m_failure = "Xvfb did not start within 20 s";
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
            return;
        }
        m_name = ":" + number;
        setenv("DISPLAY", m_name.c_str(), 1);
    }

    static std::string findProgram(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= folders.size()) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (end > start && access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
        return {};
    }

    // In the child: only calls that are safe after fork.
    [[noreturn]] static void runServer(const std::string& program, int displayFd)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        // The descriptor that Xvfb writes to must survive exec.
        int inherited = dup(displayFd);
        char fdText[16];
        int length = 0;
        for (int value = inherited; value > 0 || length == 0; value /= 10)
            fdText[length++] = static_cast<char>('0' + value % 10);
        for (int i = 0; i < length / 2; ++i)
            std::swap(fdText[i], fdText[length - 1 - i]);
        fdText[length] = '\0';
        execl(program.c_str(), "Xvfb", "-displayfd", fdText, "-screen", "0", "640x480x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }

    static std::string readDisplayNumber(int fd)
    {
        std::string number;
        for (int waited = 0; waited < 200;) {
            pollfd ready{fd, POLLIN, 0};
            int result = poll(&ready, 1, 100);
            if (result < 0 && errno == EINTR)
                continue;
            if (result == 0) {
                ++waited;
                continue;
            }
            char c;
            if (read(fd, &c, 1) != 1)
                return {};
            if (c == '\n')
                return number;
            number += c;
        }
        return {};
    }

    pid_t m_pid = 0;
    bool m_shared = false;
    std::string m_failure;
    std::string m_name;
};

} // namespace testing_support
