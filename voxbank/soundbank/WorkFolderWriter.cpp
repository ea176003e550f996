#include "voxbank/soundbank/WorkFolderWriter.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Workers.h"
#include "voxbank/common/Utilities.h"

#include <new>
#include <utility>

WorkFileResult WriteWorkFile(const std::string& path, const void* bytes, size_t count)
{
    // In the build's fresh folder the name is free; what stands there
    // otherwise is checked and emptied as before.
    switch (platform::writeNewFile(path, bytes, count)) {
    case platform::NewFileResult::Written: return WorkFileResult::Written;
    case platform::NewFileResult::CreateFailed: return WorkFileResult::CreateFailed;
    case platform::NewFileResult::WriteFailed: return WorkFileResult::WriteFailed;
    case platform::NewFileResult::Exists: break;
    }
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::CreateReadWrite))
        return WorkFileResult::CreateFailed;
    return file.write(bytes, count) ? WorkFileResult::Written : WorkFileResult::WriteFailed;
}

std::string InstrumentFileMessage(WorkFileResult result, const std::string& path)
{
    if (result == WorkFileResult::CreateFailed)
        return "Create instrument file failed: " + FileTitleOf(path);
    return "Write the instrument file failed: " + path;
}

std::string InstrumentListMessage(WorkFileResult result, const std::string& listPath)
{
    if (result == WorkFileResult::CreateFailed)
        return "Create soundbank list file failed.";
    return "Write soundbank list file failed: " + listPath;
}

WorkFolderWriter::WorkFolderWriter(const std::vector<InstrumentImage>& instruments, std::string listPath,
                                   std::string listText, std::string folder)
    : m_instruments(instruments), m_listPath(std::move(listPath)), m_listText(std::move(listText)),
      m_folder(std::move(folder))
{}

bool WorkFolderWriter::run() noexcept
{
    if (m_cancelled.load())
        return true;
    bool written = false;
    try {
        written = writeFiles();
    } catch (const std::bad_alloc&) {
        m_outOfMemory = true;
    }
    // A removal that fails is tried again when the build ends.
    try {
        removeFiles();
        DeleteFolder(m_folder);
    } catch (const std::bad_alloc&) {
    }
    return written;
}

// The files are shared out to the worker threads: creating hundreds of small
// files is most of a small kit's build. The failure reported is that of the
// first file in voice order, as if they were written one by one.
bool WorkFolderWriter::writeFiles()
{
    const size_t files = m_instruments.size() + 1;
    std::vector<WorkFileResult> results(files, WorkFileResult::Written);
    std::atomic<size_t> firstFailed{files};
    std::atomic<bool> outOfMemory{false};
    platform::runTasks(files, [&](size_t i) {
        if (i > firstFailed.load())
            return true;
        try {
            results[i] = i < m_instruments.size() ? WriteWorkFile(m_instruments[i].path, m_instruments[i].bytes)
                                                  : WriteWorkFile(m_listPath, m_listText.data(), m_listText.size());
        } catch (const std::bad_alloc&) {
            outOfMemory.store(true);
            return true;
        }
        if (results[i] != WorkFileResult::Written) {
            size_t seen = firstFailed.load();
            while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
            }
        }
        return true;
    });
    m_outOfMemory = outOfMemory.load();
    m_failedFile = firstFailed.load();
    if (m_failedFile < files)
        m_result = results[m_failedFile];
    return m_failedFile == files && !m_outOfMemory;
}

// The known files go first, on the worker threads; the folder's own removal
// then finds little left.
void WorkFolderWriter::removeFiles()
{
    platform::runTasks(m_instruments.size() + 1, [this](size_t i) {
        platform::removeFile(i < m_instruments.size() ? m_instruments[i].path : m_listPath);
        return true;
    });
}

std::string WorkFolderWriter::failureMessage() const
{
    if (m_outOfMemory)
        return "Allocate memory failed.";
    if (m_failedFile < m_instruments.size())
        return InstrumentFileMessage(m_result, m_instruments[m_failedFile].path);
    return InstrumentListMessage(m_result, m_listPath);
}
