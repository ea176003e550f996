// The middle of the sound bank: each instrument's split table and parameter
// blocks, with word offsets from the bank's first byte and the device
// addresses of its samples.
#include "voxbank/soundbank/SoundBankLayout.h"

#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/common/WorkFolder.h"
#include "voxbank/format/SoundBankFormat.h"

using namespace soundbank;

int SoundBankLayout::WriteOneInsFile(platform::BinaryFile& bankFile, const std::string& bankFileName, uint32_t offset,
                                     size_t insIndex)
{
    std::vector<uint8_t> data;
    if (!InstrumentDataOf(offset, insIndex, data))
        return 0;
    if (!bankFile.write(data))
        return ReportError("Write the sound bank file failed: " + bankFileName);
    return 1;
}

int SoundBankLayout::InstrumentDataOf(uint32_t offset, size_t insIndex, std::vector<uint8_t>& out)
{
    const InstrumentImage* image = m_instruments.InstrumentOf(insIndex);
    if (!image)
        return 0;
    const std::string& insFile = image->path;
    const instrument::Layout& layout = image->layout;
    std::vector<uint8_t> file = image->bytes; // patched with this build's addresses

    const std::string sampleFolder = TextOf(file.data() + instrument::header::kFolder, instrument::header::kFolderSize);
    const uint64_t poolStart = static_cast<uint64_t>(m_insStart) + m_allInsSize;
    for (size_t k = 0; k < layout.splitCount; ++k) {
        const uint8_t* wave = file.data() + instrument::header::kSize + k * instrument::wave_record::kSize;
        std::string fileName = TextOf(wave, instrument::wave_record::kNameSize) + ".wav";
        uint32_t loopStart = LoadU32(wave + instrument::wave_record::kLoopStart);
        uint32_t loopEnd = LoadU32(wave + instrument::wave_record::kLoopEnd);

        // The sample is looked up by the path the sample list was built from
        // (what FindSampleAddrInTempSampleFile and FindSampleHLInTempSampleFile
        // give, in one look-up).
        const SampleList::SAMPLE_INFO2* sample = m_samples.ListedSample(sampleFolder + fileName);
        if (!sample)
            return ReportError("Can't find sanple in sample temp file: " + fileName);
        int hl = sample->nHLSel;
        if (hl < 0 || hl > 2)
            return ReportError("Invalid HL info about this sample file: " + fileName);
        uint64_t word = soundbank_format::kBankBase + (poolStart + sample->dwTempAddr) / 2;
        // A loop may end only where the sample's stored words end; further on
        // lie the next sample's words.
        if (loopStart > loopEnd || loopEnd > sample->dwLoopEnd)
            return ReportError("The instrument file is damaged: " + insFile);
        if (word + loopEnd >= soundbank_format::kWordAddressLimit)
            return ReportError("The sound bank is too large for the sample memory.");
        uint8_t* block = file.data() + layout.blockOffsets[k];
        namespace pb = instrument::param_block;
        namespace sb = soundbank_format;
        const auto first = static_cast<uint32_t>(word);
        sb::StoreSampleAddress(block + pb::kStartAddress, {first, static_cast<uint8_t>(hl)});
        sb::StoreSampleAddress(block + pb::kLoopStartAddress, {first + loopStart, sb::kWordSamples});
        sb::StoreSampleAddress(block + pb::kLoopEndAddress, {first + loopEnd, sb::kWordSamples});

        uint8_t* split = file.data() + layout.dataStart + k * instrument::split_record::kSize +
                         instrument::split_record::kBlockWord;
        uint32_t bankWords = offset / 2 + LoadU16(split);
        if (bankWords > 0xFFFF)
            return ReportError("The sound bank is too large for the split offsets: " + insFile);
        StoreU16(split, static_cast<uint16_t>(bankWords));
    }
    const auto* data = file.data() + layout.dataStart;
    out.insert(out.end(), data, data + layout.dataSize);
    return 1;
}
