// The sound bank build: instrument files, instrument list, sample list,
// pool, mapping table, instrument data and addresses, in the work folder
// "TempFolder" of the application folder, appended to the data file.
#include "voxbank/soundbank/SoundBankCompiler.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/WorkFolder.h"

#include <cstring>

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

void SoundBankCompiler::FreeSampleList() { m_SampleList.clear(); }

int SoundBankCompiler::WriteSoundBank(platform::BinaryFile& datFile)
{
    const std::string workFolder = WorkFolder();
    const std::string listPath = WorkFile(kInstrumentListName);
    const std::string bankPath = WorkFile(kSoundBankName);

    // The work folder has a fixed name, so only one build at a time may use
    // it; a second one stops at once and leaves the folder alone.
    platform::FileLock lock;
    // Declared after the lock, so the folder goes before the lock is given up.
    ScopeExit removeFolder([&] {
        if (lock.isLocked() && platform::pathExists(workFolder))
            DeleteFolder(workFolder);
    });
    switch (lock.tryLock(GetModuleFolder() + kLockFileName)) {
    case platform::FileLock::Result::Locked:
        break;
    case platform::FileLock::Result::Busy:
        return ReportError("Another build is using the work folder: " + workFolder);
    case platform::FileLock::Result::Failed:
        return ReportError("Create the lock file failed: " + GetModuleFolder() + kLockFileName);
    }

    if (platform::pathExists(workFolder))
        DeleteFolder(workFolder);
    if (!platform::createFolder(workFolder))
        return ReportError("Create the work folder failed: " + workFolder);
    if (!MakeInstrumentFiles() || !CreateInstrumentListFile(listPath) || !MakeSoundBank(bankPath))
        return 0;
    // The pool is inside the bank now; giving its file back before the copy
    // keeps a build from holding three copies of the samples at once.
    platform::removeFile(WorkFile(kSamplePoolName));
    return AppendSoundBank(bankPath, datFile);
}

int SoundBankCompiler::MakeInstrumentFiles()
{
    if (m_voiceCount < 0 || m_voiceCount > kMaxVoices)
        return ReportError("The number of user voice is out of range.");
    m_Instruments.clear();
    for (int i = 0; i < m_voiceCount; ++i) {
        std::vector<std::string> paths;
        for (const SampleSlot& slot : m_voices[static_cast<size_t>(i)].Slots) {
            if (!slot.szPath[0])
                break;
            paths.push_back(TextOf(slot.szPath));
        }
        if (!MakeInstrumentFile(i, paths))
            return 0;
    }
    return 1;
}

int SoundBankCompiler::AppendSoundBank(const std::string& bankPath, platform::BinaryFile& datFile)
{
    platform::BinaryFile bank;
    if (!bank.open(bankPath, platform::BinaryFile::Mode::Read))
        return ReportError("Create soundbank file failed.");
    // Copied file to file rather than through one buffer of the bank's length.
    if (!datFile.copyFrom(bank, bank.length()))
        return ReportError("Write the sound bank into the data file failed.");
    return 1;
}

int SoundBankCompiler::MakeSoundBank(std::string bankFile)
{
    platform::BinaryFile bank;
    if (!bank.open(bankFile, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sound bank file failed.");
    m_strSoundBankFile = bankFile;

    if (m_voiceCount < 0 || m_voiceCount > kMaxVoices)
        return ReportError("The number of user voice is out of range.");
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

    m_SampleLookups = SampleLookups{};
    for (int i = 0; i < m_voiceCount; ++i)
        if (!GetSampleInfoFromInsFile(static_cast<size_t>(i)))
            return 0;
    m_SampleLookups = SampleLookups{};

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
        if (!WriteOneInsFile(bank, record.dwInsOffset, static_cast<size_t>(i)))
            return 0;
    }
    if (!WriteTempSampleFile2Bank(bank))
        return 0;
    if (!ReSeekOffsetsInMidiMap(bank))
        return 0;
    return 1;
}
