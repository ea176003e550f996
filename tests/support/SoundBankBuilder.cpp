#include "SoundBankBuilder.h"

#include "platform/File.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/soundbank/PoolWriter.h"
#include "voxbank/soundbank/SamplePool.h"
#include "voxbank/soundbank/WorkFolderWriter.h"

#include <algorithm>
#include <unordered_set>

namespace testing_support {

std::span<VoiceEntry> SoundBankBuilder::InUse()
{
    return std::span<VoiceEntry>(VoiceTable).first(static_cast<size_t>(std::clamp(m_nTotalVoiceNo, 0, kMaxVoices)));
}

int SoundBankBuilder::MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths)
{
    std::unordered_set<std::string> taken;
    const std::vector<InstrumentImage>& images = Table().images;
    for (size_t i = 0; i < images.size() && i < static_cast<size_t>(std::max(voiceIndex, 0)); ++i)
        taken.insert(ToLower(images[i].path));
    if (!Instruments().MakeInstrument(VoiceTable, m_ParamTemplate, voiceIndex, samplePaths, taken))
        return 0;
    const InstrumentImage& image = images[static_cast<size_t>(voiceIndex)];
    const WorkFileResult written = WriteWorkFile(image.path, image.bytes);
    if (written != WorkFileResult::Written)
        return ReportError(InstrumentFileMessage(written, image.path));
    return 1;
}

std::string SoundBankBuilder::InstrumentPath(int voiceIndex)
{
    const std::vector<InstrumentImage>& images = Table().images;
    return static_cast<size_t>(voiceIndex) < images.size() ? images[static_cast<size_t>(voiceIndex)].path
                                                           : std::string();
}

int SoundBankBuilder::WriteSoundBank(platform::BinaryFile& datFile)
{
    const int result = m_SoundBank.WriteSoundBank(InUse(), m_ParamTemplate, datFile);
    m_SoundBank.RecordIn(InUse());
    return result;
}

int MakeSoundBank(SoundBankBuilder& b, const std::string& bankFile)
{
    platform::BinaryFile bank;
    if (!bank.open(bankFile, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sound bank file failed.");
    const std::optional<InstrumentList> list = PlanInstrumentList(b.InUse());
    if (!list)
        return 0;
    return b.m_SoundBank.CompileSoundBank(
        b.InUse(), list->groups, BankTarget{bank, 0, "Write the sound bank file failed: " + bankFile}, bankFile);
}

int WriteTempSampleFile(SampleList& samples)
{
    const std::string poolPath = soundbank::WorkFile(soundbank::kSamplePoolName);
    platform::BinaryFile pool;
    if (!pool.open(poolPath, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sample temp file failed.");
    const PoolPlan plan = samples.PlanSamplePool();
    uint32_t sum = 0;
    return WriteSamplePool(samples, plan, BankTarget{pool, 0, "Write the sample temp file failed: " + poolPath}, sum);
}

int CreateInstrumentListFile(std::span<const VoiceEntry> voices, const std::string& listFile)
{
    const std::optional<InstrumentList> list = PlanInstrumentList(voices);
    if (!list)
        return 0;
    const WorkFileResult written = WriteWorkFile(listFile, list->text.data(), list->text.size());
    if (written != WorkFileResult::Written)
        return ReportError(InstrumentListMessage(written, listFile));
    return 1;
}

} // namespace testing_support
