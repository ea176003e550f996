#include "voxbank/soundbank/SoundBankWriter.h"

#include "voxbank/common/ByteSum.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/MidiMappingTable.h"
#include "voxbank/soundbank/SamplePool.h"
#include "voxbank/soundbank/SoundBankLayout.h"

#include <utility>
#include <vector>

namespace {

// Every instrument's data, each record given the offset it is placed at.
int InstrumentDataOfAll(InstrumentTable& instruments, SoundBankLayout& layout, std::vector<uint8_t>& data)
{
    data.reserve(layout.AllInsSize());
    for (int i = 0; i < instruments.normalCount + instruments.drumsetCount; ++i) {
        INS_INFO& record = instruments.records[static_cast<size_t>(i)];
        record.dwInsOffset = layout.InsStart() + static_cast<uint32_t>(data.size());
        if (!layout.InstrumentDataOf(record.dwInsOffset, static_cast<size_t>(i), data))
            return 0;
    }
    return 1;
}

} // namespace

// The pool comes from the sample list, the mapping table and the instrument
// sizes from the instrument table. Every sample's words are written once, at
// their final place, then the table and the instrument data in front of
// them. Failures are reported in the order of a build that wrote the pool
// first: samples, then instruments, then the table's addresses.
int WriteListedSoundBank(InstrumentTable& instruments, SampleList& samples, const PoolPlan& plan,
                         const std::string& bankFile, const BankTarget& target, CompiledBank& compiled,
                         const std::function<bool()>& beforeSamples, const SampleHeads* heads)
{
    MidiMappingTable mappingTable(instruments, bankFile);
    mappingTable.DraftMappingTable();
    compiled.insStart = static_cast<uint32_t>(mappingTable.Draft().bytes.size());
    // Every record's image was looked at by the sample list already, so
    // this cannot fail where the pool would have failed first.
    const int64_t allInsSize = instruments.GetAllInsFileSize();
    if (allInsSize < 0)
        return 0;
    compiled.allInsSize = static_cast<uint32_t>(allInsSize);
    const uint64_t poolOffset = target.offset + compiled.insStart + compiled.allInsSize;
    if (!target.file.reserve(poolOffset + plan.length))
        return ReportError(target.writeFailed);
    // A sample the plan refused is reported in its turn among the samples.
    if (beforeSamples && plan.refused == PoolRun::kNone && !beforeSamples())
        return 0;
    uint32_t poolSum = 0;
    if (!WriteSamplePool(samples, plan, BankTarget{target.file, poolOffset, target.writeFailed}, poolSum, heads))
        return 0;

    SoundBankLayout layout(instruments, samples, compiled.insStart, compiled.allInsSize);
    std::vector<uint8_t> data;
    if (!InstrumentDataOfAll(instruments, layout, data) || !mappingTable.FillMappingTable())
        return 0;
    const std::vector<uint8_t>& table = mappingTable.Draft().bytes;
    if (!target.file.writeAt(target.offset, table.data(), table.size()) ||
        !target.file.writeAt(target.offset + table.size(), data.data(), data.size()))
        return ReportError(target.writeFailed);
    compiled.byteSum = ByteSum(table.data(), static_cast<int32_t>(table.size())) +
                       ByteSum(data.data(), static_cast<int32_t>(data.size())) + poolSum;
    if (!target.file.seek(poolOffset + plan.length))
        return ReportError(target.writeFailed);
    return 1;
}
