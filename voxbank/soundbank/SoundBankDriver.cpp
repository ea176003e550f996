// The sound bank build: instrument files, instrument list, sample list,
// pool, mapping table, instrument data and addresses, in the work folder
// "TempFolder" of the application folder, appended to the data file.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/SoundBankFormat.h"

#include <cstring>

using namespace soundbank;

namespace {

// Holds the lock for the work folder and removes the folder on every way
// out, before the lock is given up.
class WorkFolderGuard {
public:
    explicit WorkFolderGuard(std::string folder) : m_folder(std::move(folder)) {}
    ~WorkFolderGuard()
    {
        if (m_lock.isLocked() && platform::pathExists(m_folder))
            DeleteFolder(m_folder);
    }
    platform::FileLock& lock() { return m_lock; }

private:
    std::string m_folder;
    platform::FileLock m_lock;
};

} // namespace

int CMakeUserVoice::WriteSoundBank(platform::BinaryFile& datFile)
{
    const std::string workFolder = WorkFolder();
    const std::string listPath = WorkFile(kInstrumentListName);
    const std::string bankPath = WorkFile(kSoundBankName);

    // The work folder has a fixed name, so only one build at a time may use
    // it; a second one stops at once and leaves the folder alone.
    WorkFolderGuard guard(workFolder);
    switch (guard.lock().tryLock(GetModuleFolder() + kLockFileName)) {
    case platform::FileLock::Result::Locked:
        break;
    case platform::FileLock::Result::Busy:
        ShowMessage("Another build is using the work folder: " + workFolder, platform::kBoxError);
        return 0;
    case platform::FileLock::Result::Failed:
        ShowMessage("Create the lock file failed: " + GetModuleFolder() + kLockFileName, platform::kBoxError);
        return 0;
    }

    if (platform::pathExists(workFolder))
        DeleteFolder(workFolder);
    if (!platform::createFolder(workFolder)) {
        ShowMessage("Create the work folder failed: " + workFolder, platform::kBoxError);
        return 0;
    }
    if (m_nTotalVoiceNo < 0 || m_nTotalVoiceNo > kMaxVoices) {
        ShowMessage("The number of user voice is out of range.", platform::kBoxError);
        return 0;
    }

    for (int i = 0; i < m_nTotalVoiceNo; ++i) {
        std::vector<std::string> paths;
        for (const SampleSlot& slot : VoiceTable[static_cast<size_t>(i)].Slots) {
            if (!slot.szPath[0])
                break;
            paths.push_back(TextOf(slot.szPath));
        }
        if (!MakeInstrumentFile(i, paths))
            return 0;
    }
    if (!CreateInstrumentListFile(listPath))
        return 0;
    if (!MakeSoundBank(bankPath))
        return 0;
    // The pool is inside the bank now; giving its file back before the copy
    // keeps a build from holding three copies of the samples at once.
    platform::removeFile(WorkFile(kSamplePoolName));

    platform::BinaryFile bank;
    if (!bank.open(bankPath, platform::BinaryFile::Mode::Read)) {
        ShowMessage("Create soundbank file failed.", platform::kBoxError);
        return 0;
    }
    // Copied file to file rather than through one buffer of the bank's length.
    if (!datFile.copyFrom(bank, bank.length())) {
        ShowMessage("Write the sound bank into the data file failed.", platform::kBoxError);
        return 0;
    }
    return 1;
}

int CMakeUserVoice::MakeSoundBank(std::string bankFile)
{
    platform::BinaryFile bank;
    if (!bank.open(bankFile, platform::BinaryFile::Mode::CreateReadWrite)) {
        ShowMessage("Create sound bank file failed.", platform::kBoxError);
        return 0;
    }
    m_strSoundBankFile = bankFile;

    if (m_nTotalVoiceNo < 0 || m_nTotalVoiceNo > kMaxVoices) {
        ShowMessage("The number of user voice is out of range.", platform::kBoxError);
        return 0;
    }
    m_nNormalInsCnt = 0;
    m_nDrumsetInsCnt = m_nTotalVoiceNo;
    m_nDrumsetGroupCnt = (m_nTotalVoiceNo + kVoicesPerGroup - 1) / kVoicesPerGroup;
    for (int i = 0; i < m_nTotalVoiceNo; ++i) {
        const VoiceEntry& voice = VoiceTable[static_cast<size_t>(i)];
        INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        std::memcpy(record.szInsFilePath, voice.szInsFilePath, sizeof record.szInsFilePath);
        std::memcpy(record.szGroupName, voice.szGroupName, sizeof record.szGroupName);
        record.nProgramNo = voice.nProgramNo;
        record.nNoteNo = voice.nNoteNo;
        record.nBankLo = record.nBankHi = 0;
        record.nExclusiveNo = -1;
        record.dwInsOffset = record.dwDrumsetOffset = 0;
    }

    // The lookups of the sample list stage are made once for all samples.
    m_pSoundBankCache = std::make_shared<SoundBankCache>();
    struct DropCache {
        std::shared_ptr<SoundBankCache>& cache;
        ~DropCache() { cache.reset(); }
    } dropCache{m_pSoundBankCache};
    for (int i = 0; i < m_nTotalVoiceNo; ++i)
        if (!GetSampleInfoFromInsFile(TextOf(m_InsInfo[static_cast<size_t>(i)].szInsFilePath)))
            return 0;
    m_pSoundBankCache.reset();

    if (!WriteTempSampleFile())
        return 0;
    if (!WriteMidiMappingTable(bank))
        return 0;
    m_dwInsStart = static_cast<uint32_t>(bank.position());
    int64_t allInsSize = GetAllInsFileSize();
    if (allInsSize < 0)
        return 0;
    m_dwAllInsSize = static_cast<uint32_t>(allInsSize);
    for (int i = 0; i < m_nNormalInsCnt + m_nDrumsetInsCnt; ++i) {
        INS_INFO& record = m_InsInfo[static_cast<size_t>(i)];
        record.dwInsOffset = static_cast<uint32_t>(bank.position());
        if (!WriteOneInsFile(bank, record.dwInsOffset, TextOf(record.szInsFilePath)))
            return 0;
    }
    if (!WriteTempSampleFile2Bank(bank))
        return 0;
    if (!ReSeekOffsetsInMidiMap(bank))
        return 0;
    return 1;
}
