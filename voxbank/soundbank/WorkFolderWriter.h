// The small files of the work folder: one instrument file per voice and the
// instrument list. A build makes their contents first and writes them on a
// thread of their own while the samples are written, then removes the
// folder; nothing of the build reads them back.
#pragma once

#include "voxbank/soundbank/InstrumentImage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class WorkFileResult { Written, CreateFailed, WriteFailed };

// Creates (or empties) the file and writes bytes into it.
WorkFileResult WriteWorkFile(const std::string& path, const void* bytes, size_t count);
inline WorkFileResult WriteWorkFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteWorkFile(path, bytes.data(), bytes.size());
}
// The messages of a failed instrument file and of a failed list file.
std::string InstrumentFileMessage(WorkFileResult result, const std::string& path);
std::string InstrumentListMessage(WorkFileResult result, const std::string& listPath);

class WorkFolderWriter {
public:
    WorkFolderWriter(const std::vector<InstrumentImage>& instruments, std::string listPath, std::string listText,
                     std::string folder);
    WorkFolderWriter(const WorkFolderWriter&) = delete;
    WorkFolderWriter& operator=(const WorkFolderWriter&) = delete;

    // Writes the instrument files and the list (on worker threads, joined
    // before it returns), then removes the folder. Reports nothing: the
    // caller's thread does that. False on a failure.
    bool run() noexcept;
    // Makes a run that has not begun do nothing, for a build that failed.
    void cancel() { m_cancelled.store(true); }
    // The message of the failure, after run().
    std::string failureMessage() const;

private:
    const std::vector<InstrumentImage>& m_instruments; // read only, by both threads
    std::string m_listPath;
    std::string m_listText;
    std::string m_folder;
    std::atomic<bool> m_cancelled{false};
    WorkFileResult m_result = WorkFileResult::Written;
    size_t m_failedFile = 0; // instrument index, or the count for the list
    bool m_outOfMemory = false;

    bool writeFiles();
    void removeFiles();
};
