// The sound bank build: instrument files and instrument list in the work
// folder "TempFolder" of the application folder, then sample list, pool,
// mapping table, instrument data and addresses, written into the data file.
#include "voxbank/soundbank/SoundBankCompiler.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Workers.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/soundbank/PoolWriter.h"
#include "voxbank/soundbank/WorkFolderWriter.h"

#include <cstring>
#include <new>
#include <unordered_set>

using namespace soundbank;

void SoundBankCompiler::Reset()
{
    m_dwBankBase = kBankBase;
    m_nNormalInsCnt = m_nDrumsetInsCnt = m_nDrumsetGroupCnt = 0;
    m_dwInsStart = m_dwAllInsSize = 0;
    for (INS_INFO& record : m_InsInfo) {
        std::memset(&record, 0, sizeof record);
        record.nExclusiveNo = -1;
    }
    m_Instruments.clear();
    m_MappingTable = MappingTableDraft{};
    m_SampleLookups = SampleLookups{};
    FreeSampleList();
}

void SoundBankCompiler::FreeSampleList()
{
    m_SampleList.clear();
    m_SampleIndex.clear();
    m_nIndexedSamples = 0;
}

int SoundBankCompiler::WriteSoundBank(platform::BinaryFile& datFile)
{
    const std::string workFolder = WorkFolder();
    const std::string listPath = WorkFile(kInstrumentListName);

    // The work folder has a fixed name, so only one build at a time may use
    // it; a second one stops at once and leaves the folder alone.
    platform::FileLock lock;
    // Declared after the lock, so the folder goes before the lock is given up.
    ScopeExit removeFolder([&] {
        if (lock.isLocked() && platform::pathExists(workFolder))
            DeleteFolder(workFolder);
    });
    switch (lock.tryLock(LockFile())) {
    case platform::FileLock::Result::Locked:
        break;
    case platform::FileLock::Result::Busy:
        return ReportError("Another build is using the work folder: " + workFolder);
    case platform::FileLock::Result::Failed:
        return ReportError("Create the lock file failed: " + LockFile());
    }

    if (platform::pathExists(workFolder))
        DeleteFolder(workFolder);
    if (!platform::createFolder(workFolder))
        return ReportError("Create the work folder failed: " + workFolder);
    std::string listText;
    if (!MakeInstrumentFiles() || !InstrumentListText(listText))
        return 0;
    // The work folder's files are written and the folder removed on a
    // thread of their own while the samples are written; nothing reads them.
    // Joined before the lock is given up; the folder is removed again on
    // the way out if that failed.
    WorkFolderWriter workFiles(m_Instruments, listPath, std::move(listText), workFolder);
    platform::BackgroundTask writing([&workFiles] { return workFiles.run(); });
    ScopeExit cancelIfNotRun([&workFiles] { workFiles.cancel(); });
    // The bank keeps the name of its file in the work folder, but goes
    // straight into the data file: neither it nor the pool is made as a
    // file of its own.
    m_strSoundBankFile = WorkFile(kSoundBankName);
    if (!ListSamples())
        return 0;
    const uint64_t bankOffset = datFile.position();
    const uint64_t lengthBefore = datFile.length();
    int written = WriteListedSoundBank(datFile, bankOffset, "Write the sound bank into the data file failed.");
    // A failure of the samples was reported already; one of the work files
    // only when it is the build's only failure.
    if (!writing.wait() && written)
        written = ReportError(workFiles.failureMessage());
    if (!written) {
        // Samples written before the failure are taken back.
        if (datFile.length() > lengthBefore)
            datFile.truncate(lengthBefore);
        datFile.seek(bankOffset);
        return 0;
    }
    return 1;
}

int SoundBankCompiler::MakeInstrumentFiles()
{
    if (m_voiceCount < 0 || m_voiceCount > kMaxVoices)
        return ReportError("The number of user voice is out of range.");
    m_Instruments.clear();
    std::unordered_set<std::string> taken;
    for (int i = 0; i < m_voiceCount; ++i) {
        std::vector<std::string> paths;
        for (const SampleSlot& slot : m_voices[static_cast<size_t>(i)].Slots) {
            if (!slot.szPath[0])
                break;
            paths.push_back(TextOf(slot.szPath));
        }
        if (!PrepareInstrument(i, paths, &taken))
            return 0;
    }
    return 1;
}

int SoundBankCompiler::MakeSoundBank(std::string bankFile)
{
    platform::BinaryFile bank;
    if (!bank.open(bankFile, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sound bank file failed.");
    m_strSoundBankFile = bankFile;
    return CompileSoundBank(bank, 0, "Write the sound bank file failed: " + bankFile);
}

void SoundBankCompiler::FillInstrumentTable()
{
    m_nNormalInsCnt = 0;
    m_nDrumsetInsCnt = m_voiceCount;
    m_nDrumsetGroupCnt = (m_voiceCount + kVoicesPerGroup - 1) / kVoicesPerGroup;
    for (int i = 0; i < m_voiceCount; ++i) {
        const VoiceEntry& voice = m_voices[static_cast<size_t>(i)];
        INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        std::memcpy(record.szInsFilePath, voice.szInsFilePath, sizeof record.szInsFilePath);
        std::memcpy(record.szGroupName, voice.szGroupName, sizeof record.szGroupName);
        record.nProgramNo = voice.nProgramNo;
        record.nNoteNo = voice.nNoteNo;
        record.nBankLo = record.nBankHi = 0;
        record.nExclusiveNo = -1;
        record.dwInsOffset = record.dwDrumsetOffset = 0;
    }
}

// The whole bank is laid out before a sample is read: the pool from the
// sample list, the mapping table and the instrument sizes from the
// instrument table. Then every sample's words are written once, at their
// final place, and the table and the instrument data in front of them.
// Failures are reported in the order of a build that wrote the pool first:
// samples, then instruments, then the table's addresses.
int SoundBankCompiler::CompileSoundBank(platform::BinaryFile& file, uint64_t bankOffset, const std::string& writeFailed)
{
    return ListSamples() && WriteListedSoundBank(file, bankOffset, writeFailed) ? 1 : 0;
}

int SoundBankCompiler::ListSamples()
{
    if (m_voiceCount < 0 || m_voiceCount > kMaxVoices)
        return ReportError("The number of user voice is out of range.");
    FillInstrumentTable();
    m_SampleLookups = SampleLookups{};
    for (int i = 0; i < m_voiceCount; ++i)
        if (!GetSampleInfoFromInsFile(static_cast<size_t>(i)))
            return 0;
    m_SampleLookups = SampleLookups{};
    return 1;
}

int SoundBankCompiler::WriteListedSoundBank(platform::BinaryFile& file, uint64_t bankOffset,
                                            const std::string& writeFailed)
{
    const PoolPlan plan = PlanSamplePool();
    DraftMappingTable();
    m_dwInsStart = static_cast<uint32_t>(m_MappingTable.bytes.size());
    // Every record's image was looked at by the sample list already, so
    // this cannot fail where the pool would have failed first.
    int64_t allInsSize = GetAllInsFileSize();
    if (allInsSize < 0)
        return 0;
    m_dwAllInsSize = static_cast<uint32_t>(allInsSize);
    const uint64_t poolOffset = bankOffset + m_dwInsStart + m_dwAllInsSize;
    if (!file.reserve(poolOffset + plan.length))
        return ReportError(writeFailed);
    uint32_t poolSum = 0;
    if (!WriteSamplePool(plan, BankTarget{file, poolOffset, writeFailed}, poolSum))
        return 0;

    std::vector<uint8_t> instruments;
    instruments.reserve(m_dwAllInsSize);
    for (int i = 0; i < m_nNormalInsCnt + m_nDrumsetInsCnt; ++i) {
        INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        record.dwInsOffset = m_dwInsStart + static_cast<uint32_t>(instruments.size());
        if (!InstrumentDataOf(record.dwInsOffset, static_cast<size_t>(i), instruments))
            return 0;
    }
    if (!FillMappingTable())
        return 0;
    const std::vector<uint8_t> table = std::move(m_MappingTable.bytes);
    m_MappingTable = MappingTableDraft{};
    if (!file.writeAt(bankOffset, table.data(), table.size()) ||
        !file.writeAt(bankOffset + table.size(), instruments.data(), instruments.size()))
        return ReportError(writeFailed);
    m_dwBankByteSum = ByteSum(table.data(), static_cast<int32_t>(table.size())) +
                      ByteSum(instruments.data(), static_cast<int32_t>(instruments.size())) + poolSum;
    if (!file.seek(poolOffset + plan.length))
        return ReportError(writeFailed);
    return 1;
}
