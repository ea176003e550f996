// A private sound server for the player's tests: a PulseAudio daemon of the
// test's own behind ALSA's default device, rendering into a pipe that the
// test reads, so what was played can be compared with what was heard; the
// test may also stop or kill it.
#pragma once

#include "TestSupport.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// The sound server's client library hands its objects between its threads
// with atomics of its own, which the sanitizer cannot see in an
// uninstrumented library.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:libpulse\n";
}
#endif

namespace player_test {

using testing_support::AppFolder;
using testing_support::ReadFile;
using testing_support::WriteTextFile;
using namespace std::chrono_literals;

// A sound server with one sink that writes into a pipe; a thread of the
// test drains the pipe into memory.
class PrivateSoundServer {
public:
    ~PrivateSoundServer() { stop(); }

    // False with why when the server cannot run here.
    bool start(std::string& whyNot)
    {
        m_folder = AppFolder() + "pulse/";
        mkdir(m_folder.c_str(), 0700);
        const std::string fifo = m_folder + "sink.fifo";
        if (mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) {
            whyNot = "cannot make a pipe for the sink: " + std::string(std::strerror(errno));
            return false;
        }
        m_fifo = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_reader = std::thread([this] { drain(); });
        WriteTextFile(m_folder + "server.pa",
                      "load-module module-native-protocol-unix socket=" + socketPath() +
                          " auth-anonymous=1\n"
                          "load-module module-pipe-sink sink_name=heard file=" +
                          fifo +
                          " format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes\n"
                          "set-default-sink heard\n");
        // A killed server leaves its socket behind, which would pass for the
        // new one's.
        unlink(socketPath().c_str());
        if (!spawnServer(whyNot))
            return false;
        for (int i = 0; i < 100; ++i) {
            struct stat info {};
            if (stat(socketPath().c_str(), &info) == 0)
                return pointAlsaHere();
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                whyNot = "the sound server stopped at once: " + logTail();
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        whyNot = "the sound server made no socket within 5 s: " + logTail();
        return false;
    }

    // Sends the server a signal (KILL, TERM, STOP, CONT).
    void signal(int signalNumber)
    {
        if (m_pid > 0)
            kill(m_pid, signalNumber);
    }

    void stop()
    {
        if (m_pointedAlsaHere) {
            unsetenv("ALSA_CONFIG_PATH");
            unsetenv("PULSE_SERVER");
            snd_config_update_free_global();
            m_pointedAlsaHere = false;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGCONT);
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        m_stopReading = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_fifo >= 0)
            ::close(m_fifo);
        m_fifo = -1;
    }

    std::vector<uint8_t> heard()
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    std::string socketPath() const { return m_folder + "native"; }

    bool spawnServer(std::string& whyNot)
    {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            variables.emplace_back(*entry);
        for (const char* name :
             {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
            variables.push_back(std::string(name) + "=" + m_folder);
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);

        const std::string script = m_folder + "server.pa";
        const std::string log = "--log-target=file:" + m_folder + "server.log";
        const char* arguments[] = {"pulseaudio",
                                   "-n",
                                   "-F",
                                   script.c_str(),
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit",
                                   "--use-pid-file=no",
                                   "--disable-shm=yes",
                                   log.c_str(),
                                   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&m_pid, "pulseaudio", &actions, nullptr, const_cast<char* const*>(arguments),
                                       environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            m_pid = -1;
            whyNot = "cannot run pulseaudio: " + std::string(std::strerror(error));
            return false;
        }
        return true;
    }

    // ALSA's default device becomes the server; ALSA reads its configuration
    // again at the next open.
    bool pointAlsaHere()
    {
        const std::string config = m_folder + "asound.conf";
        WriteTextFile(config, "pcm.!default { type pulse }\nctl.!default { type pulse }\n");
        const std::string path = std::string(snd_config_topdir()) + "/alsa.conf:" + config;
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socketPath()).c_str(), 1);
        snd_config_update_free_global();
        m_pointedAlsaHere = true;
        return true;
    }

    void drain()
    {
        std::vector<uint8_t> chunk(65536);
        while (!m_stopReading) {
            pollfd ready{m_fifo, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(m_fifo, chunk.data(), chunk.size());
            if (got <= 0) {
                std::this_thread::sleep_for(5ms); // no writer yet
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_heard.insert(m_heard.end(), chunk.begin(), chunk.begin() + got);
        }
    }

    std::string logTail() const
    {
        const std::vector<uint8_t> log = ReadFile(m_folder + "server.log");
        const size_t from = log.size() > 600 ? log.size() - 600 : 0;
        return std::string(log.begin() + ptrdiff_t(from), log.end());
    }

    std::string m_folder;
    pid_t m_pid = -1;
    bool m_pointedAlsaHere = false;
    int m_fifo = -1;
    std::thread m_reader;
    std::atomic<bool> m_stopReading{false};
    std::mutex m_mutex;
    std::vector<uint8_t> m_heard;
};

} // namespace player_test
