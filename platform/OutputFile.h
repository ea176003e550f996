// Files the player writes for the user (pictures, captures): staged beside
// the target and renamed over it when complete. A link in the target's
// place is replaced by the new file rather than written through, so an
// output never changes a file the caller did not name; a device, pipe or
// folder in its place is refused and left as it was.
#pragma once

#include "platform/StagedFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class OutputFile {
public:
    explicit OutputFile(const std::string& path);

    // Makes the staging file; false with reason ("cannot write PATH: ...").
    bool create(std::string& reason);
    bool writeAt(uint64_t offset, const void* data, size_t bytes, std::string& reason);
    // Renames the staged file over the target.
    bool commit(std::string& reason);
    const std::string& path() const { return m_path; }

private:
    std::string failure(int error) const;

    const std::string m_path;
    std::unique_ptr<StagedFile> m_staged;
};

// Why no output could be written at path, or "" when one can: a staging file
// is made and removed again, so folder, permissions and the kind of file in
// the target's place are all tried.
std::string outputPathProblem(const std::string& path);

// Writes bytes as the whole new content of path.
bool writeOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason);

// True when both names reach the same file (links followed, hard links
// included); false when either does not exist.
bool sameExistingFile(const std::string& first, const std::string& second);

} // namespace platform
