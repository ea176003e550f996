#include "voxbank/soundbank/SamplePool.h"

#include "platform/MessageSink.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/soundbank/PoolWriter.h"

#include <string>

using namespace soundbank;

int WriteSamplePool(const SampleList& samples, const PoolPlan& plan, const BankTarget& target, uint32_t& poolSum)
{
    PoolWriter writer(samples.Records(), plan, target);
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

int WriteTempSampleFile(SampleList& samples)
{
    const std::string poolPath = WorkFile(kSamplePoolName);
    platform::BinaryFile pool;
    if (!pool.open(poolPath, platform::BinaryFile::Mode::CreateReadWrite))
        return ReportError("Create sample temp file failed.");
    const PoolPlan plan = samples.PlanSamplePool();
    uint32_t sum = 0;
    return WriteSamplePool(samples, plan, BankTarget{pool, 0, "Write the sample temp file failed: " + poolPath}, sum);
}
