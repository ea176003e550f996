#include "voxbank/soundbank/SamplePool.h"

#include "platform/MessageSink.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/PoolWriter.h"

#include <string>

int WriteSamplePool(const SampleList& samples, const PoolPlan& plan, const BankTarget& target, uint32_t& poolSum,
                    const SampleHeads* heads)
{
    PoolWriter writer(samples.Records(), plan, target, heads);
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
