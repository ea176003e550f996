#include "platform/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr const char* kStagingTag = ".samplescope-";

} // namespace

OutputFile::OutputFile(const std::string& path) : m_path(path) {}

std::string OutputFile::failure(int error) const { return "cannot write " + m_path + ": " + std::strerror(error); }

bool OutputFile::create(std::string& reason)
{
    struct stat info {};
    if (lstat(m_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        reason = "cannot write " + m_path + ": " +
                 (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        return false;
    }
    m_staged = std::make_unique<StagedFile>(m_path, kStagingTag, StagedFile::Link::Replace);
    errno = 0;
    if (m_staged->create())
        return true;
    // The staging file could be made but a file of another user stands in
    // the target's place, or the folder refused it.
    reason = errno != 0 ? failure(errno) : "cannot write " + m_path + ": the file in its place is not ours to replace";
    m_staged.reset();
    return false;
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t bytes, std::string& reason)
{
    if (!m_staged) {
        reason = failure(EBADF);
        return false;
    }
    errno = 0;
    if (m_staged->file.writeAt(offset, data, bytes))
        return true;
    reason = failure(errno != 0 ? errno : EIO);
    return false;
}

bool OutputFile::commit(std::string& reason)
{
    if (!m_staged) {
        reason = failure(EBADF);
        return false;
    }
    errno = 0;
    if (m_staged->commit())
        return true;
    reason = failure(errno != 0 ? errno : EIO);
    return false;
}

std::string outputPathProblem(const std::string& path)
{
    OutputFile probe(path);
    std::string reason;
    // Not committed: the staging file goes again with the probe.
    return probe.create(reason) ? std::string() : reason;
}

bool writeOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason)
{
    OutputFile output(path);
    return output.create(reason) && output.writeAt(0, bytes.data(), bytes.size(), reason) && output.commit(reason);
}

bool sameExistingFile(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace platform
