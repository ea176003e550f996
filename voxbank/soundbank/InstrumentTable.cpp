#include "voxbank/soundbank/InstrumentTable.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/Utilities.h"

#include <algorithm>
#include <cstring>

void InstrumentTable::Clear()
{
    normalCount = drumsetCount = groupCount = 0;
    for (INS_INFO& record : records) {
        std::memset(&record, 0, sizeof record);
        record.nExclusiveNo = -1;
    }
    images.clear();
}

int InstrumentTable::Total() const { return std::min(normalCount + drumsetCount, kMaxInstruments); }

const InstrumentImage* InstrumentTable::InstrumentOf(size_t insIndex) const
{
    if (insIndex < images.size() && !images[insIndex].bytes.empty())
        return &images[insIndex];
    ShowMessage("The instrument file is not exist: " + TextOf(records[insIndex % kMaxInstruments].szInsFilePath),
                platform::kBoxError);
    return nullptr;
}

int64_t InstrumentTable::GetAllInsFileSize() const
{
    const int total = Total();
    int64_t bytes = 0;
    for (int i = 0; i < total; ++i) {
        const InstrumentImage* image = InstrumentOf(static_cast<size_t>(i));
        if (!image)
            return -1;
        bytes += static_cast<int64_t>(image->layout.dataSize);
    }
    return bytes;
}
