// The floor a build can reach on this machine: the WAV files copied whole
// into one file with positioned writes by a few threads (VOXBANK_THREADS,
// default 4), its space reserved first and the file synced at the end, with
// none of the build's parsing, planning or checksums. With --write-back the
// write-back of the copy is started as it goes, in stretches of 8 MiB in
// file order, each as soon as every file in it is copied, as the build's
// pool writer does; without it all write-back waits for the final sync.
//   copy_floor [--write-back] OUT FILE...
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Piece {
    const char* path;
    off_t size;
    off_t offset;
};

bool copyPiece(int out, const Piece& piece, std::vector<char>& buffer)
{
    const int in = open(piece.path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    off_t done = 0;
    while (done < piece.size) {
        const ssize_t got = pread(in, buffer.data(), buffer.size(), done);
        if (got <= 0 || pwrite(out, buffer.data(), static_cast<size_t>(got), piece.offset + done) != got)
            break;
        done += got;
    }
    close(in);
    return done == piece.size;
}

// Starts the write-back of the copy in file order, a stretch at a time.
class WriteBack {
public:
    WriteBack(int out, const std::vector<Piece>& pieces) : m_out(out), m_pieces(pieces), m_done(pieces.size()) {}

    void pieceDone(size_t piece)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_done[piece] = true;
        while (m_next < m_pieces.size() && m_done[m_next])
            ++m_next;
        if (endOf(m_next) - m_started >= kStretch)
            start();
    }
    void finish()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_next = m_pieces.size();
        if (endOf(m_next) > m_started)
            start();
    }

private:
    static constexpr off_t kStretch = off_t{8} << 20;
    off_t endOf(size_t piece) const
    {
        return piece < m_pieces.size() ? m_pieces[piece].offset
                                       : (m_pieces.empty() ? 0 : m_pieces.back().offset + m_pieces.back().size);
    }
    void start()
    {
        const off_t end = endOf(m_next);
        sync_file_range(m_out, m_started, end - m_started, SYNC_FILE_RANGE_WRITE);
        m_started = end;
    }

    int m_out;
    const std::vector<Piece>& m_pieces;
    std::vector<bool> m_done;
    std::mutex m_lock;
    size_t m_next = 0;
    off_t m_started = 0;
};

unsigned threadCount()
{
    const char* setting = std::getenv("VOXBANK_THREADS");
    const long value = setting != nullptr ? std::strtol(setting, nullptr, 10) : 0;
    return value >= 1 && value <= 64 ? static_cast<unsigned>(value) : 4u;
}

} // namespace

int main(int argc, char** argv)
{
    const bool writeBack = argc > 1 && std::string(argv[1]) == "--write-back";
    if (writeBack) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: copy_floor [--write-back] OUT FILE...\n");
        return 2;
    }
    std::vector<Piece> pieces;
    off_t total = 0;
    for (int i = 2; i < argc; ++i) {
        struct stat info {};
        if (stat(argv[i], &info) != 0) {
            std::perror(argv[i]);
            return 1;
        }
        pieces.push_back({argv[i], info.st_size, total});
        total += info.st_size;
    }
    const int out = open(argv[1], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || fallocate(out, FALLOC_FL_KEEP_SIZE, 0, total) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    WriteBack started(out, pieces);
    auto work = [&] {
        std::vector<char> buffer(1 << 20);
        for (size_t i = next++; i < pieces.size(); i = next++) {
            if (!copyPiece(out, pieces[i], buffer))
                failed = true;
            if (writeBack)
                started.pieceDone(i);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < threadCount(); ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (writeBack)
        started.finish();
    if (failed || fsync(out) != 0 || close(out) != 0) {
        std::fprintf(stderr, "copy_floor: copying into %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
