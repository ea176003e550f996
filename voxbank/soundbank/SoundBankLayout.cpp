// The middle of the sound bank: each instrument's split table and parameter
// blocks, with word offsets from the bank's first byte and the device
// addresses of its samples.
#include "voxbank/builder/MakeUserVoice.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/soundbank/SoundBankFormat.h"

#include <algorithm>

using namespace soundbank;

namespace {

// A 32-bit address as two 16-bit little-endian words, the upper one first.
void StoreAddress(uint8_t* at, uint32_t value)
{
    StoreU16(at, static_cast<uint16_t>(value >> 16));
    StoreU16(at + 2, static_cast<uint16_t>(value));
}

} // namespace

int64_t CMakeUserVoice::GetAllInsFileSize()
{
    const int total = std::min(m_nNormalInsCnt + m_nDrumsetInsCnt, kMaxInstruments);
    int64_t bytes = 0;
    std::vector<uint8_t> file;
    for (int i = 0; i < total; ++i) {
        std::string path = TextOf(m_InsInfo[static_cast<size_t>(i)].szInsFilePath);
        if (!platform::pathExists(path)) {
            ShowMessage("The instrument file is not exist: " + path, platform::kBoxError);
            return -1;
        }
        ReadResult read = ReadWhole(path, file);
        if (read == ReadResult::NoMemory) {
            ShowMessage("Allocate memory failed: " + path, platform::kBoxError);
            return -1;
        }
        if (read != ReadResult::Ok) {
            ShowMessage("Open the instrument file failed: " + path, platform::kBoxError);
            return -1;
        }
        instrument::Layout layout;
        if (instrument::ParseLayout(file, layout) != instrument::LayoutResult::Ok) {
            ShowMessage("The instrument file is damaged: " + path, platform::kBoxError);
            return -1;
        }
        bytes += static_cast<int64_t>(layout.dataSize);
    }
    return bytes;
}

int CMakeUserVoice::WriteOneInsFile(platform::BinaryFile& bankFile, uint32_t offset, std::string insFile)
{
    std::vector<uint8_t> file;
    ReadResult read = ReadWhole(insFile, file);
    if (read == ReadResult::NoMemory) {
        ShowMessage("Allocate memory failed: " + insFile, platform::kBoxError);
        return 0;
    }
    if (read != ReadResult::Ok) {
        ShowMessage("Open instrument file failed: " + insFile, platform::kBoxError);
        return 0;
    }
    instrument::Layout layout;
    if (instrument::ParseLayout(file, layout) != instrument::LayoutResult::Ok) {
        ShowMessage("The instrument file is damaged: " + insFile, platform::kBoxError);
        return 0;
    }

    const std::string sampleFolder = TextOf(file.data() + instrument::header::kFolder, instrument::header::kFolderSize);
    const uint64_t poolStart = static_cast<uint64_t>(m_dwInsStart) + m_dwAllInsSize;
    for (size_t k = 0; k < layout.splitCount; ++k) {
        const uint8_t* wave = file.data() + instrument::header::kSize + k * instrument::wave_record::kSize;
        std::string fileName = TextOf(wave, instrument::wave_record::kNameSize) + ".wav";
        uint32_t loopStart = LoadU32(wave + instrument::wave_record::kLoopStart);
        uint32_t loopEnd = LoadU32(wave + instrument::wave_record::kLoopEnd);

        // The sample is looked up by the path the sample list was built from
        // (what FindSampleAddrInTempSampleFile and FindSampleHLInTempSampleFile
        // give, in one walk of the list).
        const SAMPLE_INFO2* sample = FindSample(m_SampleList, sampleFolder + fileName);
        if (!sample) {
            ShowMessage("Can't find sanple in sample temp file: " + fileName, platform::kBoxError);
            return 0;
        }
        int hl = sample->nHLSel;
        if (hl < 0 || hl > 2) {
            ShowMessage("Invalid HL info about this sample file: " + fileName, platform::kBoxError);
            return 0;
        }
        uint64_t word = m_dwBankBase + (poolStart + sample->dwTempAddr) / 2;
        // A loop may end only where the sample's stored words end; further on
        // lie the next sample's words.
        if (loopStart > loopEnd || loopEnd > sample->dwLoopEnd) {
            ShowMessage("The instrument file is damaged: " + insFile, platform::kBoxError);
            return 0;
        }
        if (word + loopEnd >= soundbank_format::kWordAddressLimit) {
            ShowMessage("The sound bank is too large for the sample memory.", platform::kBoxError);
            return 0;
        }
        uint8_t* block = file.data() + layout.blockOffsets[k];
        StoreAddress(block + instrument::param_block::kStartAddress, static_cast<uint32_t>(word * 16 | static_cast<uint64_t>(hl) * 4));
        StoreAddress(block + instrument::param_block::kStartAddress + 4, static_cast<uint32_t>((word + loopStart) * 16));
        StoreAddress(block + instrument::param_block::kStartAddress + 8, static_cast<uint32_t>((word + loopEnd) * 16));

        uint8_t* split = file.data() + layout.dataStart + k * instrument::split_record::kSize + instrument::split_record::kBlockWord;
        uint32_t bankWords = offset / 2 + LoadU16(split);
        if (bankWords > 0xFFFF) {
            ShowMessage("The sound bank is too large for the split offsets: " + insFile, platform::kBoxError);
            return 0;
        }
        StoreU16(split, static_cast<uint16_t>(bankWords));
    }
    if (!bankFile.write(file.data() + layout.dataStart, layout.dataSize)) {
        ShowMessage("Write the sound bank file failed: " + m_strSoundBankFile, platform::kBoxError);
        return 0;
    }
    return 1;
}
