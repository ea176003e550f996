// The floor a build can reach on this machine: the WAV files copied whole
// into one file with positioned writes by a few threads (VOXBANK_THREADS,
// default 4), its space reserved first and the file synced at the end, with
// none of the build's parsing, planning or checksums.
//   copy_floor OUT FILE...
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

unsigned threadCount()
{
    const char* setting = std::getenv("VOXBANK_THREADS");
    const long value = setting != nullptr ? std::strtol(setting, nullptr, 10) : 0;
    return value >= 1 && value <= 64 ? static_cast<unsigned>(value) : 4u;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: copy_floor OUT FILE...\n");
        return 2;
    }
    std::vector<Piece> pieces;
    off_t total = 0;
    for (int i = 2; i < argc; ++i) {
        struct stat info{};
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
    auto work = [&] {
        std::vector<char> buffer(1 << 20);
        for (size_t i = next++; i < pieces.size(); i = next++)
            if (!copyPiece(out, pieces[i], buffer))
                failed = true;
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < threadCount(); ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (failed || fsync(out) != 0 || close(out) != 0) {
        std::fprintf(stderr, "copy_floor: copying into %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
