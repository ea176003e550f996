// Writes a listed sound bank: the mapping table, the instrument data and the
// sample pool, laid out before a sample is read and written once each.
#pragma once

#include "voxbank/soundbank/InstrumentTable.h"
#include "voxbank/soundbank/PoolPlan.h"
#include "voxbank/soundbank/PoolWriter.h"
#include "voxbank/soundbank/SampleHeads.h"
#include "voxbank/soundbank/SampleList.h"

#include <cstdint>
#include <functional>
#include <string>

// What a written bank leaves for its caller.
struct CompiledBank {
    uint32_t insStart = 0;   // the instrument data's offset, the mapping table's length
    uint32_t allInsSize = 0; // of all instrument data
    uint32_t byteSum = 0;    // of the whole bank
};

// Writes the bank at target.offset in target.file from the instrument table
// and the sample list as the list stage left them and the pool plan of that
// list, and leaves the file positioned after it. bankFile names the bank in
// its mapping table. Gives every instrument record its offset.
// beforeSamples, when given, runs once everything the bank can find wrong
// without reading a sample has passed; a false from it ends the bank there,
// with its reason reported by it. heads as WriteSamplePool takes them.
int WriteListedSoundBank(InstrumentTable& instruments, SampleList& samples, const PoolPlan& plan,
                         const std::string& bankFile, const BankTarget& target, CompiledBank& compiled,
                         const std::function<bool()>& beforeSamples = {}, const SampleHeads* heads = nullptr);
