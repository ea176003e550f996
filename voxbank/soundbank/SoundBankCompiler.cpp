// The sound bank build: instrument files and instrument list in the work
// folder "TempFolder" of the application folder, then sample list, pool,
// mapping table, instrument data and addresses, written into the data file.
#include "voxbank/soundbank/SoundBankCompiler.h"

#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Workers.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/soundbank/InstrumentList.h"
#include "voxbank/soundbank/PoolWriter.h"
#include "voxbank/soundbank/WorkFolderWriter.h"

#include <optional>
#include <utility>
#include <vector>

using namespace soundbank;

void SoundBankCompiler::Reset()
{
    m_instrumentStage.Table().Clear();
    m_groups.clear();
    m_compiled.insStart = m_compiled.allInsSize = 0;
    FreeSampleList();
}

void SoundBankCompiler::FreeSampleList() { m_samples.Clear(); }

int SoundBankCompiler::WriteSoundBank(std::span<const VoiceEntry> voices, const ParamTemplate& paramTemplate,
                                      platform::BinaryFile& datFile, const BankPrecondition* precondition,
                                      const SampleHeads* heads)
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
    m_refusedBusy = false;
    if (!LockApplicationFolder(lock, "Another build is using the work folder: " + workFolder, &m_refusedBusy,
                               "a build"))
        return 0;

    if (platform::pathExists(workFolder))
        DeleteFolder(workFolder);
    if (!platform::createFolder(workFolder))
        return ReportError("Create the work folder failed: " + workFolder);
    m_groups.clear();
    if (!m_instrumentStage.MakeInstrumentFiles(voices, paramTemplate))
        return 0;
    std::optional<InstrumentList> list = PlanInstrumentList(voices);
    if (!list)
        return 0;
    m_groups = std::move(list->groups);
    // The work folder's files are written and the folder removed on a
    // thread of their own while the samples are written; nothing reads them.
    // Joined before the lock is given up; the folder is removed again on
    // the way out if that failed.
    WorkFolderWriter workFiles(m_instrumentStage.Table().images, listPath, std::move(list->text), workFolder);
    platform::BackgroundTask writing([&workFiles] { return workFiles.run(); });
    ScopeExit cancelIfNotRun([&workFiles] { workFiles.cancel(); });
    const uint64_t bankOffset = datFile.position();
    const uint64_t lengthBefore = datFile.length();
    // The work files come before the precondition in a build's order, so
    // their failure is the one reported when both fail.
    auto beforeSamples = [&]() -> bool {
        if (!precondition || precondition->holds())
            return true;
        if (!writing.wait())
            ReportError(workFiles.failureMessage());
        else
            precondition->report();
        return false;
    };
    // The bank keeps the name of its file in the work folder, but goes
    // straight into the data file: neither it nor the pool is made as a
    // file of its own.
    int written = CompileSoundBank(voices, m_groups,
                                   BankTarget{datFile, bankOffset, "Write the sound bank into the data file failed."},
                                   WorkFile(kSoundBankName), beforeSamples, heads);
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

int SoundBankCompiler::CompileSoundBank(std::span<const VoiceEntry> voices, const GroupPlan& groups,
                                        const BankTarget& target, const std::string& bankFile,
                                        const std::function<bool()>& beforeSamples, const SampleHeads* heads)
{
    if (voices.size() > static_cast<size_t>(kMaxVoices))
        return ReportError("The number of user voice is out of range.");
    m_instrumentStage.FillInstrumentTable(voices, groups);
    if (!m_samples.ListSamplesOf(m_instrumentStage.Table(), voices))
        return 0;
    const PoolPlan plan = m_samples.PlanSamplePool();
    return WriteListedSoundBank(m_instrumentStage.Table(), m_samples, plan, bankFile, target, m_compiled, beforeSamples,
                                heads);
}

void SoundBankCompiler::RecordIn(std::span<VoiceEntry> voices) const
{
    const std::vector<InstrumentImage>& images = m_instrumentStage.Table().images;
    for (size_t i = 0; i < images.size() && i < voices.size(); ++i)
        if (!images[i].path.empty())
            CopyText(voices[i].szInsFilePath, images[i].path);
    for (const GroupStart& start : m_groups) {
        if (start.voice >= voices.size())
            continue;
        CopyText(voices[start.voice].szGroupName, start.name);
        voices[start.voice].nProgramNo = start.program;
    }
}
