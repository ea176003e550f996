// measure_command: runs one command and reports its wall time, its peak
// resident memory (VmHWM) and its peak anonymous memory.
//
// The kernel keeps a high-water mark of the whole resident set only, so the
// anonymous peak is taken the way the kernel keeps that mark: anonymous
// pages only come in by page faults and only go by unmapping calls (munmap,
// mremap, madvise, brk, shmdt, mmap over an old mapping) or by the exit.
// A seccomp filter stops the command just before each of those calls and
// at its exit, and RssAnon is read there. Between two such stops it can
// only grow, so the largest value read is the peak; with worker threads
// running on it can miss only what the others fault in during the few
// microseconds between a stop and that call's unmapping. No swap and no
// memory pressure are assumed: reclaim takes pages without a call.
//
// usage: measure_command [--out FILE] [--no-trace] COMMAND [ARGS...]
//   --out FILE   write the result line there instead of stderr
//   --no-trace   time only; the anonymous peak is then reported as -1
// Result line: seconds=S max_rss_kb=K peak_anon_kb=A stops=N status=C
// The command's exit status is also the tool's own.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    const char* out = nullptr;
    bool trace = true;
    char** command = nullptr;
};

struct Result {
    double seconds = 0;
    long maxRssKb = 0;
    long peakAnonKb = -1;
    long stops = 0;
    int status = 0;
};

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

sock_filter Statement(uint16_t code, uint32_t k) { return {code, 0, 0, k}; }

sock_filter Jump(uint16_t code, uint32_t k, uint8_t ifTrue, uint8_t ifFalse) { return {code, ifTrue, ifFalse, k}; }

// Stops (SECCOMP_RET_TRACE) before every call that can give anonymous
// pages back; everything else runs unhindered.
bool InstallUnmapFilter()
{
    const uint32_t unmapping[] = {SYS_munmap, SYS_mremap, SYS_madvise, SYS_brk, SYS_shmdt, SYS_exit_group};
    std::vector<sock_filter> program;
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // Each test jumps to the trace return at the end when it matches.
    const size_t tests = std::size(unmapping);
    for (size_t i = 0; i < tests; ++i)
        program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, unmapping[i], static_cast<uint8_t>(tests - i + 3), 0));
    // mmap replaces what it maps over only with MAP_FIXED.
    program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 0, 2));
    program.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 3 * sizeof(uint64_t)));
    program.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, MAP_FIXED, 1, 0));
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

[[noreturn]] void RunChild(const Options& options)
{
    if (options.trace) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0 || !InstallUnmapFilter()) {
            std::perror("measure_command: trace setup");
            _exit(126);
        }
    }
    execvp(options.command[0], options.command);
    std::fprintf(stderr, "measure_command: %s: %s\n", options.command[0], std::strerror(errno));
    _exit(127);
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The "Name:   123 kB" field of /proc/PID/status, or -1.
long StatusField(pid_t pid, const char* name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (!file)
        return -1;
    long value = -1;
    char line[256];
    const size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, name, length) == 0 && line[length] == ':')
            value = std::strtol(line + length + 1, nullptr, 10);
    std::fclose(file);
    return value;
}

// Reads RssAnon through /proc/PID/statm (resident minus file and shmem
// pages), kept open: one pread per stop.
class AnonSampler {
public:
    explicit AnonSampler(pid_t pid)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
        m_fd = open(path, O_RDONLY | O_CLOEXEC);
    }
    ~AnonSampler()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    AnonSampler(const AnonSampler&) = delete;
    AnonSampler& operator=(const AnonSampler&) = delete;

    void sample()
    {
        char text[256];
        const ssize_t got = m_fd >= 0 ? pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (got <= 0)
            return;
        text[got] = 0;
        long size = 0, resident = 0, shared = 0;
        if (std::sscanf(text, "%ld %ld %ld", &size, &resident, &shared) == 3 && resident - shared > m_peakPages)
            m_peakPages = resident - shared;
    }
    // At the exit stop: the status file's own figure as well.
    void sampleAtExit(pid_t pid, long& maxRssKb)
    {
        sample();
        m_peakPages = std::max(m_peakPages, StatusField(pid, "RssAnon") * 1024 / m_pageSize);
        maxRssKb = std::max(maxRssKb, StatusField(pid, "VmHWM"));
    }
    void reset() { m_peakPages = 0; }
    long peakKb() const { return m_peakPages * (m_pageSize / 1024); }

private:
    int m_fd = -1;
    long m_peakPages = 0;
    const long m_pageSize = sysconf(_SC_PAGESIZE);
};

int EventOf(int status) { return status >> 16; }

// Follows the command, its threads and any process it starts until all are
// gone; samples the command's memory at each stop.
void Trace(pid_t child, Result& result)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return;
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
               PTRACE_O_TRACEVFORK);
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
    AnonSampler sampler(child);
    for (;;) {
        rusage usage{};
        const pid_t pid = wait4(-1, &status, __WALL, &usage);
        if (pid < 0)
            break; // no tracee left
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) {
                result.status = ExitCodeOf(status);
                if (result.maxRssKb <= 0)
                    result.maxRssKb = usage.ru_maxrss;
            }
            continue;
        }
        if (!WIFSTOPPED(status))
            continue;
        int deliver = 0;
        switch (EventOf(status)) {
        case PTRACE_EVENT_SECCOMP:
            ++result.stops;
            sampler.sample();
            break;
        case PTRACE_EVENT_EXIT:
            ++result.stops;
            sampler.sampleAtExit(child, result.maxRssKb);
            break;
        case PTRACE_EVENT_EXEC:
            // What came before is this tool's own copy, not the command.
            if (pid == child)
                sampler.reset();
            break;
        case 0:
            // A signal for the tracee: let it have it (a new thread's first
            // stop is a SIGSTOP of ptrace's own).
            deliver = WSTOPSIG(status) == SIGSTOP || WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            break;
        default: break;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    result.peakAnonKb = sampler.peakKb();
}

void Wait(pid_t child, Result& result)
{
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = ExitCodeOf(status);
    result.maxRssKb = usage.ru_maxrss;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--out") == 0 && at + 1 < argc)
            options.out = argv[++at];
        else if (std::strcmp(argv[at], "--no-trace") == 0)
            options.trace = false;
        else if (std::strcmp(argv[at], "--") == 0) {
            ++at;
            break;
        } else
            return false;
    }
    options.command = argv + at;
    return at < argc;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("usage: measure_command [--out FILE] [--no-trace] COMMAND [ARGS...]\n", stderr);
        return 2;
    }
    Result result;
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measure_command: fork");
        return 126;
    }
    if (child == 0)
        RunChild(options);
    if (options.trace)
        Trace(child, result);
    else
        Wait(child, result);
    result.seconds = Now() - start;

    FILE* out = options.out ? std::fopen(options.out, "w") : stderr;
    if (!out) {
        std::perror(options.out);
        return 126;
    }
    std::fprintf(out, "seconds=%.6f max_rss_kb=%ld peak_anon_kb=%ld stops=%ld status=%d\n", result.seconds,
                 result.maxRssKb, result.peakAnonKb, result.stops, result.status);
    if (out != stderr)
        std::fclose(out);
    return result.status;
}
