#include "voxbank/soundbank/WorkFolderWriter.h"

#include "platform/File.h"
#include "voxbank/common/Utilities.h"

#include <new>
#include <utility>

WorkFileResult WriteWorkFile(const std::string& path, const void* bytes, size_t count)
{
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
{
}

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
        DeleteFolder(m_folder);
    } catch (const std::bad_alloc&) {
    }
    return written;
}

bool WorkFolderWriter::writeFiles()
{
    for (m_failedFile = 0; m_failedFile < m_instruments.size(); ++m_failedFile) {
        const InstrumentImage& image = m_instruments[m_failedFile];
        if ((m_result = WriteWorkFile(image.path, image.bytes)) != WorkFileResult::Written)
            return false;
    }
    return (m_result = WriteWorkFile(m_listPath, m_listText.data(), m_listText.size())) == WorkFileResult::Written;
}

std::string WorkFolderWriter::failureMessage() const
{
    if (m_outOfMemory)
        return "Allocate memory failed.";
    if (m_failedFile < m_instruments.size())
        return InstrumentFileMessage(m_result, m_instruments[m_failedFile].path);
    return InstrumentListMessage(m_result, m_listPath);
}
