// The sample pool: every listed sample as 16-bit memory words, 8-bit samples
// in the high or the low byte of their words. Its layout comes from the
// sample list alone; then each sample's words are written once, at their
// final place.
#include "voxbank/soundbank/SoundBankCompiler.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/soundbank/PoolWriter.h"

#include <cstdio>
#include <unordered_map>

using namespace soundbank;

namespace {

std::string BitsMessage(int bits, const std::string& path)
{
    char text[64];
    std::snprintf(text, sizeof text, "Invalid sample bits(%d bits): ", bits);
    return text + path;
}

constexpr uint64_t kPoolAddressLimit = 0xFFFFFFFFu;

} // namespace

PoolPlan SoundBankCompiler::PlanSamplePool()
{
    PoolPlan plan;
    // The high-byte runs by address, where a partner finds its run.
    std::unordered_map<uint64_t, size_t> byteRunAt;
    auto refuse = [&plan](size_t index, std::string why) {
        plan.refused = index;
        plan.refusal = std::move(why);
        return plan;
    };
    // Places of an earlier plan of the same list must not take partners.
    for (const auto& record : m_SampleList)
        record->nHLSel = record->bPaired = 0;
    for (size_t i = 0; i < m_SampleList.size(); ++i) {
        SAMPLE_INFO2& record = *m_SampleList[i];
        const uint64_t runBytes = (static_cast<uint64_t>(record.dwLoopEnd) + 1) * 2;
        record.dwTempAddr = static_cast<uint32_t>(plan.length);
        if (record.nBits == 16) {
            if (plan.length + runBytes > kPoolAddressLimit)
                return refuse(i, "The sound bank is too large for the sample memory.");
            record.nHLSel = 0;
        } else if (record.nBits == 8) {
            uint32_t partner = 0;
            if (IsCanPair(record.dwDataSize, partner)) {
                record.bPaired = 1;
                record.nHLSel = 1;
                record.dwTempAddr = partner;
                plan.runs[byteRunAt.at(partner)].partner = i;
                continue;
            }
            if (plan.length + runBytes > kPoolAddressLimit)
                return refuse(i, "The sound bank is too large for the sample memory.");
            record.nHLSel = 2;
            byteRunAt.emplace(plan.length, plan.runs.size());
        } else {
            return refuse(i, BitsMessage(record.nBits, TextOf(record.szFilePath)));
        }
        plan.runs.push_back({i, PoolRun::kNone, plan.length, runBytes});
        plan.length += runBytes;
    }
    return plan;
}

int SoundBankCompiler::WriteSamplePool(const PoolPlan& plan, const BankTarget& target, uint32_t& poolSum)
{
    PoolWriter writer(m_SampleList, plan, target);
    const bool written = writer.write();
    // The first sample in list order that failed decides the message; a
    // sample's file is looked at before its place.
    if (!written && writer.failedSample() <= plan.refused)
        return ReportError(writer.failureMessage());
    if (plan.refused != PoolRun::kNone)
        return ReportError(plan.refusal);
    poolSum = writer.byteSum();
    return 1;
}

int SoundBankCompiler::WriteTempSampleFile()
{
    const std::string poolPath = WorkFile(kSamplePoolName);
    platform::BinaryFile pool;
    if (!pool.open(poolPath, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sample temp file failed.");
    const PoolPlan plan = PlanSamplePool();
    uint32_t sum = 0;
    return WriteSamplePool(plan, BankTarget{pool, 0, "Write the sample temp file failed: " + poolPath}, sum);
}

// Both lookups go by the sample's full path: two samples with the same file
// name in different folders are two samples.
int64_t SoundBankCompiler::FindSampleAddrInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = ListedSample(samplePath);
    return record ? static_cast<int64_t>(record->dwTempAddr) : -1;
}

int SoundBankCompiler::FindSampleHLInTempSampleFile(std::string samplePath)
{
    const SAMPLE_INFO2* record = ListedSample(samplePath);
    return record ? record->nHLSel : -1;
}
