#include "voxbank/reader/DecompVoiceBin.h"

#include "platform/FileSystem.h"
#include "platform/MappedFile.h"
#include "platform/MessageSink.h"
#include "platform/wav/WavWriter.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr uint64_t kProgramIndexOffset = soundbank_format::kProgramIndex;
constexpr uint64_t kDirectoryOffset = soundbank_format::kDirectory;
constexpr uint64_t kEntrySize = soundbank_format::kEntrySize;
constexpr uint64_t kSplitRecordSize = instrument::split_record::kSize;

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...);

std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

uint32_t BlockWords(uint8_t flags) { return static_cast<uint32_t>(instrument::ParamBlockWords(flags)); }

// The failures a planned step reports again after the walk, as the walk
// itself reports them.
std::string NoMemoryText(const std::string& binFile) { return "Allocate memeory failed: " + binFile; }

std::string BinWriteFailedText(const std::string& binFile) { return "Write bin file failed: " + binFile; }

std::string WaveFailedText(int program, int bank)
{
    return Format("Generate wave file failed: Pro-%d, Var-%d", program, bank);
}

std::string PickFailedText(uint32_t address, int program, int bank)
{
    return Format("Pick sample failed: Addr-%x, Pro-%d, Bank(%d-%d)", address, program, bank / 256, bank & 0x7F);
}

std::string VoiceParamFailedText(uint32_t address, int program, int bank)
{
    return Format("Read voice param failed: Addr - %x, Pro - %d, BANK(%d-%d)", address, program, bank / 256,
                  bank & 0x7F);
}

std::string InstrumentTableFailedText(int program)
{
    return Format("Error occured in the %d instrument table ", program);
}

} // namespace

CDecompVoiceBin::CDecompVoiceBin() { Reset(); }

CDecompVoiceBin::~CDecompVoiceBin() { ClearSampleNames(); }

void CDecompVoiceBin::Reset()
{
    CloseAll();
    m_dwBaseAddr = soundbank_format::kBankBase;
    m_strOutFolder.clear();
    m_strNamedFolder.clear();
    m_strBinFile.clear();
    m_strErrorFile.clear();
    m_nSampleRate = 44100;
    m_nSplitCnt = 0;
    for (SPLIT_INFO& split : m_SplitInfo) {
        std::memset(split.szName, 0, sizeof split.szName);
        split.strExt.clear();
        split.nBytesPerSample = 0;
        split.dwStart = split.dwLoopStart = split.dwLoopEnd = 0;
        split.byReserved1 = split.byReserved2 = 0;
        split.nSampleRate = 0;
    }
    ClearSampleNames();
    ReleaseBin();
    m_bPlanning = false;
    m_nSteps = 0;
    m_nStopStep = kNoStep;
    m_nPlanResult = 0;
    m_PlannedWaves.clear();
    m_PlannedPatches.clear();
    m_HeldReports.clear();
}

void CDecompVoiceBin::ReleaseBin()
{
    m_Bin = nullptr;
    m_nBinSize = 0;
    m_Claimed.clear();
    m_TailScanned.clear();
    m_Patches.clear();
    m_InsData.clear();
    m_InsData.shrink_to_fit();
}

void CDecompVoiceBin::ClearSampleNames()
{
    m_SampleNameList.clear();
    m_DrumSplitList.clear();
    m_SampleNameIndex.clear();
    m_DrumSplitIndex.clear();
}

void CDecompVoiceBin::CloseAll()
{
    m_BinFile.close();
    m_InsFile.close();
    m_ErrorFile.close();
}

int CDecompVoiceBin::Report(const std::string& text) { return Report(text, text); }

int CDecompVoiceBin::Report(const std::string& logLine, const std::string& boxText)
{
    if (m_bPlanning)
        m_HeldReports.push_back({logLine, boxText});
    else
        EmitReport({logLine, boxText});
    return 0;
}

void CDecompVoiceBin::EmitReport(const HeldReport& report)
{
    if (m_ErrorFile.isOpen())
        m_ErrorFile.writeLine(report.logLine);
    ReportErrorCaptioned("Error", report.boxText);
}

bool CDecompVoiceBin::InBin(uint64_t byteOffset, uint64_t count) const
{
    return byteOffset <= m_nBinSize && count <= m_nBinSize - byteOffset;
}

void CDecompVoiceBin::CopyOut(uint64_t byteOffset, size_t count, uint8_t* out, size_t before) const
{
    if (count == 0)
        return;
    std::memcpy(out, m_Bin + byteOffset, count);
    if (m_Patches.empty())
        return;
    for (auto at = m_Patches.lower_bound(byteOffset > 0 ? byteOffset - 1 : 0);
         at != m_Patches.end() && at->first < byteOffset + count; ++at) {
        if (at->second.nSerial >= before)
            continue;
        const uint8_t bytes[2] = {static_cast<uint8_t>(at->second.wValue),
                                  static_cast<uint8_t>(at->second.wValue >> 8)};
        for (uint64_t i = 0; i < 2; ++i)
            if (at->first + i >= byteOffset && at->first + i < byteOffset + count)
                out[at->first + i - byteOffset] = bytes[i];
    }
}

bool CDecompVoiceBin::PatchesWithin(uint64_t byteOffset, uint64_t count, size_t before) const
{
    for (auto at = m_Patches.lower_bound(byteOffset > 0 ? byteOffset - 1 : 0);
         at != m_Patches.end() && at->first < byteOffset + count; ++at)
        if (at->second.nSerial < before)
            return true;
    return false;
}

uint8_t CDecompVoiceBin::ByteAt(uint64_t byteOffset) const
{
    uint8_t value = 0;
    CopyOut(byteOffset, 1, &value);
    return value;
}

uint16_t CDecompVoiceBin::WordAt(uint64_t byteOffset) const
{
    uint8_t bytes[2];
    CopyOut(byteOffset, 2, bytes);
    return LoadU16(bytes);
}

uint32_t CDecompVoiceBin::DwordAt(uint64_t byteOffset) const
{
    uint8_t bytes[4];
    CopyOut(byteOffset, 4, bytes);
    return LoadU32(bytes);
}

bool CDecompVoiceBin::ByteOfAddress(uint32_t address, uint64_t& byteOffset) const
{
    if (address < m_dwBaseAddr)
        return false;
    byteOffset = 2 * static_cast<uint64_t>(address - m_dwBaseAddr);
    return true;
}

int CDecompVoiceBin::DecompVoiceBin(std::string binFile)
{
    if (!platform::pathExists(binFile))
        return ReportErrorCaptioned("Error", "File is not exist! ");
    CloseAll();
    m_strErrorFile = GetModuleFolder() + "Error.txt";
    if (!m_ErrorFile.create(m_strErrorFile))
        return ReportErrorCaptioned("Error", "Create Error.txt file failed! ");
    m_strBinFile = binFile;
    if (!m_BinFile.open(m_strBinFile, platform::BinaryFile::Mode::ReadWrite)) {
        Report("Open bin file failed", "Open bin file failed! ");
        CloseAll();
        return 0;
    }
    platform::MappedFile mapped;
    if (!mapped.open(m_strBinFile)) {
        Report("Read bin file failed: " + m_strBinFile);
        CloseAll();
        return 0;
    }
    m_Bin = mapped.data();
    m_nBinSize = mapped.size();
    // A bin cut by another program while it is read reads as zeros past
    // the cut; what the walk says of them is no reason, so it is told alone.
    platform::MessageHold hold;
    const int result = DecomposeNow();
    if (!mapped.cut())
        return result;
    hold.drop();
    return ReportErrorCaptioned("Error", "Read bin file failed: " + m_strBinFile +
                                             "\nThe file was cut by another program while it was read.");
}

int CDecompVoiceBin::DecompVoiceBin(const uint8_t* bin, size_t size)
{
    CloseAll();
    m_strErrorFile = GetModuleFolder() + "Error.txt";
    if (!m_ErrorFile.create(m_strErrorFile))
        return ReportErrorCaptioned("Error", "Create Error.txt file failed! ");
    m_Bin = bin;
    m_nBinSize = size;
    return DecomposeNow();
}

int CDecompVoiceBin::DecomposeNow()
{
    m_bPlanning = false;
    const int result = Walk();
    ReleaseBin();
    CloseAll();
    if (result)
        platform::removeFile(m_strErrorFile);
    return result;
}

int CDecompVoiceBin::PlanVoiceBin(const uint8_t* bin, size_t size, const std::string& binName)
{
    CloseAll();
    m_strErrorFile = GetModuleFolder() + "Error.txt";
    m_strBinFile = binName;
    m_Bin = bin;
    m_nBinSize = size;
    m_bPlanning = true;
    m_nSteps = 0;
    m_nStopStep = kNoStep;
    m_PlannedWaves.clear();
    m_PlannedPatches.clear();
    m_HeldReports.clear();
    m_nPlanResult = Walk();
    if (!m_nPlanResult)
        m_nStopStep = m_nSteps;
    m_InsFile.close();
    // The jobs still read the bin and its normalised words; FinishPlan lets go.
    return m_nPlanResult;
}

int CDecompVoiceBin::FinishPlan(const StepFailure* failure)
{
    // The log comes first in a decomposition: when it cannot be made,
    // nothing else is reported.
    const bool failed = failure && failure->nStep < m_nStopStep;
    int result = failed ? 0 : m_nPlanResult;
    std::vector<HeldReport> reports;
    try {
        reports = failed ? ReportsOf(*failure) : std::move(m_HeldReports);
    } catch (const std::bad_alloc&) {
        reports.clear();
        result = 0;
    }
    m_bPlanning = false;
    m_HeldReports.clear();
    ReleaseBin();
    if (!m_ErrorFile.create(m_strErrorFile)) {
        platform::showMessageBox("Error", "Create Error.txt file failed! ", platform::kBoxError);
        CloseAll();
        return 0;
    }
    for (const HeldReport& report : reports)
        EmitReport(report);
    CloseAll();
    if (result)
        platform::removeFile(m_strErrorFile);
    return result;
}

std::vector<CDecompVoiceBin::HeldReport> CDecompVoiceBin::ReportsOf(const StepFailure& failure) const
{
    auto single = [](const std::string& text) { return HeldReport{text, text}; };
    if (failure.bNoMemory)
        return {single(NoMemoryText(m_strBinFile))};
    std::vector<HeldReport> reports;
    const SplitContext* where = nullptr;
    auto wave = std::lower_bound(m_PlannedWaves.begin(), m_PlannedWaves.end(), failure.nStep,
                                 [](const WaveJob& job, size_t step) { return job.nStep < step; });
    if (wave != m_PlannedWaves.end() && wave->nStep == failure.nStep) {
        where = &wave->where;
        reports.push_back(single(WaveFailedText(where->nProgram, where->nBank) + "\n" + m_strOutFolder + wave->strName +
                                 ".wav: " + std::strerror(failure.nError)));
    } else {
        auto patch = std::lower_bound(m_PlannedPatches.begin(), m_PlannedPatches.end(), failure.nStep,
                                      [](const BinPatch& p, size_t step) { return p.nStep < step; });
        if (patch == m_PlannedPatches.end() || patch->nStep != failure.nStep)
            return {single(NoMemoryText(m_strBinFile))};
        where = &patch->where;
        reports.push_back(single(BinWriteFailedText(m_strBinFile)));
    }
    // The reports of the levels the failure passes on its way up.
    reports.push_back(single(PickFailedText(where->dwBlockWord + where->dwAddress, where->nProgram, where->nBank)));
    if (!where->nDrum) {
        reports.push_back(single(VoiceParamFailedText(where->dwAddress, where->nProgram, where->nBank)));
        reports.push_back(single(InstrumentTableFailedText(where->nProgram)));
    }
    return reports;
}

int CDecompVoiceBin::Walk()
{
    int result = 0;
    try {
        if (!CheckVoiceBin()) {
            Report("Invalid voice bin file", "Invalid voice bin file! ");
        } else {
            result = 1;
            for (int program = 0; program < 128 && result; ++program) {
                uint32_t listWord = WordAt(kProgramIndexOffset + 2 * static_cast<uint64_t>(program));
                if (!ReadProgramList(program, listWord)) {
                    Report(InstrumentTableFailedText(program));
                    result = 0;
                }
            }
            for (uint64_t entry = kDirectoryOffset; result; entry += kEntrySize) {
                if (!InBin(entry, 2)) {
                    Report("Drumset directory outside the voice bin");
                    result = 0;
                    break;
                }
                uint16_t programBank = WordAt(entry);
                if (programBank == kEndMark)
                    break;
                if (!InBin(entry, kEntrySize)) {
                    Report("Drumset directory outside the voice bin");
                    result = 0;
                    break;
                }
                result = ReadDrumset(programBank & 0xFF, programBank >> 8,
                                     DwordAt(entry + soundbank_format::kEntryAddress));
            }
        }
    } catch (const std::bad_alloc&) {
        Report(NoMemoryText(m_strBinFile));
        result = 0;
    }
    m_InsData.clear();
    m_InsData.shrink_to_fit();
    return result;
}

int CDecompVoiceBin::CheckVoiceBin()
{
    // The program index and the directory's first word must be there at all.
    if (!InBin(0, kDirectoryOffset + 2))
        return 0;
    uint32_t tableWords = WordAt(0);
    uint32_t listsWord = WordAt(kProgramIndexOffset);
    if (tableWords == 0 || listsWord == 0 || !InBin(2 * static_cast<uint64_t>(tableWords) - 2, 2) ||
        !InBin(2 * static_cast<uint64_t>(listsWord) - 2, 2))
        return 0;
    return WordAt(2 * static_cast<uint64_t>(tableWords) - 2) == kEndMark &&
                   WordAt(2 * static_cast<uint64_t>(listsWord) - 2) == kEndMark
               ? 1
               : 0;
}

int CDecompVoiceBin::ReadProgramList(int program, uint32_t wordIndex)
{
    for (uint64_t entry = 2 * static_cast<uint64_t>(wordIndex);; entry += kEntrySize) {
        if (!InBin(entry, 2))
            return Report(Format("Program list outside the voice bin: Pro - %d", program));
        uint16_t bank = WordAt(entry);
        if (bank == kEndMark)
            return 1;
        if (!InBin(entry, kEntrySize))
            return Report(Format("Program list outside the voice bin: Pro - %d", program));
        uint32_t address = DwordAt(entry + soundbank_format::kEntryAddress);
        if (!WriteInsFile(program, bank, 0, address, 0))
            return Report(VoiceParamFailedText(address, program, bank));
    }
}

int CDecompVoiceBin::ReadDrumset(int program, int bank, uint32_t address)
{
    uint64_t block = 0;
    if (!ByteOfAddress(address, block) || !InBin(block, 2))
        return Report(Format("Drumset block outside the voice bin: Addr-%x", address));
    uint16_t range = WordAt(block);
    if (range == kEndMark)
        return 1;
    int firstNote = range >> 8;
    int count = (range & 0xFF) - firstNote;
    if (count < 0)
        return Report(Format("Invalid note range in drumset block: Addr-%x", address));
    uint64_t addresses = block + 2;
    if (!InBin(addresses, 4 * static_cast<uint64_t>(count)))
        return Report(Format("Drumset block outside the voice bin: Addr-%x", address));
    for (int j = 0; j < count; ++j) {
        if (!WriteInsFile(program, bank, firstNote + j, DwordAt(addresses + 4 * static_cast<uint64_t>(j)), 1))
            return 0;
    }
    // Exclusive lists and the end mark close the block.
    return ScanDrumsetTail(addresses + 4 * static_cast<uint64_t>(count), address);
}

int CDecompVoiceBin::ScanDrumsetTail(uint64_t byteOffset, uint32_t address)
{
    // Every scan starts at an even byte and moves by words, so scanned
    // ranges are met at their first byte.
    auto next = m_TailScanned.upper_bound(byteOffset);
    if (next != m_TailScanned.begin() && std::prev(next)->second > byteOffset)
        return 1;
    const uint64_t limit = next == m_TailScanned.end() ? UINT64_MAX : next->first;
    uint64_t word = byteOffset;
    for (;; word += 2) {
        if (!InBin(word, 2))
            return Report(Format("Drumset block outside the voice bin: Addr-%x", address));
        if (word >= limit)
            break;
        if (WordAt(word) == kEndMark) {
            word += 2;
            break;
        }
    }
    if (next != m_TailScanned.end() && next->first == word) {
        word = next->second;
        m_TailScanned.erase(next);
    }
    m_TailScanned.emplace(byteOffset, word);
    return 1;
}

int CDecompVoiceBin::WriteInsFile(int program, int bank, int key, uint32_t address, int drum)
{
    std::string name = drum ? Format("D_P%dB%d_%d.a2i", program, bank & 0x7F, key)
                            : Format("P%dB%d-%d.a2i", program, bank / 256, bank & 0x7F);
    std::string path = m_strOutFolder + name;
    if (!m_InsFile.open(path, platform::BinaryFile::Mode::CreateReadWrite))
        return Report("Open voice file failed: " + path);
    ScopeExit closeFile([this] { m_InsFile.close(); });

    uint64_t splits = 0;
    int count = 0;
    if (!ClaimSplitTable(address, splits, count) || !PickSplits(program, bank, key, address, drum, splits, count))
        return 0;
    m_nSplitCnt = count;
    if (!m_InsFile.write(InstrumentFileBytes(count)))
        return Report("Write voice file failed: " + path);
    return 1;
}

int CDecompVoiceBin::ClaimSplitTable(uint32_t address, uint64_t& splits, int& count)
{
    if (!ByteOfAddress(address, splits))
        return Report(Format("Instrument outside the voice bin: Addr-%x", address));
    count = 0;
    for (bool last = false; !last;) {
        if (count == kMaxSplits)
            return Report("The split number is out of 512, maybe the start address is not right ");
        uint64_t record = splits + kSplitRecordSize * static_cast<uint64_t>(count);
        if (!InBin(record, kSplitRecordSize))
            return Report(Format("Instrument outside the voice bin: Addr-%x", address));
        last = (ByteAt(record + instrument::split_record::kMark) & instrument::kLastSplitBit) != 0;
        ++count;
    }
    // A bank gives every instrument split records of its own. List entries
    // that name the same records again (or overlapping ones) would have a
    // small damaged bin written out over and over, far beyond its own size.
    if (!m_Claimed.claim(splits, kSplitRecordSize * static_cast<uint64_t>(count), 1))
        return Report(Format("Instrument shares split records with another: Addr-%x", address));
    return 1;
}

int CDecompVoiceBin::PickSplits(int program, int bank, int key, uint32_t address, int drum, uint64_t splits, int count)
{
    m_Instrument = SplitContext{program, bank, key, 0, drum, address, 0};
    m_InsData.assign(kSplitRecordSize * static_cast<size_t>(count), 0);
    uint32_t blockOffset = 3 * static_cast<uint32_t>(count);
    for (int s = 0; s < count; ++s) {
        uint64_t record = splits + kSplitRecordSize * static_cast<uint64_t>(s);
        uint16_t blockWord = WordAt(record + instrument::split_record::kBlockWord);
        uint32_t blockWords = 0;
        if (!PickSample(program, bank, s, blockWord, blockWords, key, drum))
            return Report(PickFailedText(blockWord + address, program, bank));
        uint8_t* placeholder = &m_InsData[kSplitRecordSize * static_cast<size_t>(s)];
        CopyOut(record, instrument::split_record::kBlockWord, placeholder);
        StoreU16(placeholder + instrument::split_record::kBlockWord, static_cast<uint16_t>(blockOffset));
        blockOffset += blockWords;
    }
    return 1;
}

std::vector<uint8_t> CDecompVoiceBin::InstrumentFileBytes(int count) const
{
    std::vector<uint8_t> file;
    file.reserve(instrument::SplitTableOffset(static_cast<size_t>(count)) + m_InsData.size());
    instrument::AppendHeader(file, m_strNamedFolder.empty() ? m_strOutFolder : m_strNamedFolder,
                             static_cast<size_t>(count));
    for (int s = 0; s < count; ++s) {
        const SPLIT_INFO& split = m_SplitInfo[s];
        instrument::WaveRecord wave;
        wave.name = TextOf(split.szName);
        wave.bytesPerSample = static_cast<uint8_t>(split.nBytesPerSample);
        wave.start = split.dwStart;
        wave.loopStart = split.dwLoopStart;
        wave.loopEnd = split.dwLoopEnd;
        wave.reserved1 = static_cast<uint8_t>(split.byReserved1);
        wave.reserved2 = static_cast<uint8_t>(split.byReserved2);
        wave.sampleRate = static_cast<uint32_t>(split.nSampleRate);
        instrument::AppendWaveRecord(file, wave);
    }
    file.insert(file.end(), instrument::kParamMark, instrument::kParamMark + instrument::kParamMarkSize);
    file.insert(file.end(), m_InsData.begin(), m_InsData.end());
    return file;
}

int CDecompVoiceBin::PickSample(int program, int bank, int split, uint32_t blockWord, uint32_t& blockWords, int key,
                                int drum)
{
    if (split < 0 || split >= kMaxSplits)
        return 0;
    uint64_t block = 2 * static_cast<uint64_t>(blockWord);
    if (!InBin(block, 2))
        return Report(Format("Parameter block outside the voice bin: Addr-%x", blockWord));
    uint32_t words = BlockWords(ByteAt(block));
    if (!InBin(block, 2 * static_cast<uint64_t>(words)))
        return Report(Format("Parameter block outside the voice bin: Addr-%x", blockWord));
    BlockSample sample;
    if (!ReadBlockSample(block, split, blockWord, sample))
        return Report(BinWriteFailedText(m_strBinFile));
    int coarse = instrument::DecodeTuning(WordAt(block + instrument::param_block::kTuning)).coarse;
    int rootKey = coarse <= 63 ? 64 - coarse : 320 - coarse;
    if (drum)
        rootKey = key;

    // Relative addresses below the base wrap to values far beyond any bin,
    // which the range check of GenerateWaveFile refuses.
    if (sample.dwLoopEnd < sample.dwLoopStart)
        return Report(Format("Address Error: LoopEnd < LoopStart: Pro-%d, Var-%d", program, bank));
    if (sample.dwLoopStart < sample.dwStart)
        return Report(Format("Address Error: LoopStart < Start: Pro-%d, Var-%d", program, bank));
    m_strWaveWriteError.clear();
    if (!GenerateWaveFile(program, key, bank, split, sample.dwStart, sample.nHLSel, rootKey, drum, sample.dwLoopStart,
                          sample.dwLoopEnd))
        return Report(WaveFailedText(program, bank) + (m_strWaveWriteError.empty() ? "" : "\n" + m_strWaveWriteError));

    RecordSplit(program, key, split, drum, sample);
    blockWords = words;
    const size_t used = m_InsData.size();
    m_InsData.resize(used + 2 * static_cast<size_t>(words));
    CopyOut(block, 2 * static_cast<size_t>(words), m_InsData.data() + used);
    return 1;
}

bool CDecompVoiceBin::ReadBlockSample(uint64_t block, int split, uint32_t blockWord, BlockSample& sample)
{
    namespace pb = instrument::param_block;
    namespace sb = soundbank_format;
    auto address = [&](size_t field) {
        uint8_t bytes[4];
        CopyOut(block + field, sizeof bytes, bytes);
        return sb::LoadSampleAddress(bytes);
    };

    const sb::SampleAddress start = address(pb::kStartAddress);
    // Word addresses from the bank's first word.
    sample.dwStart = start.word - m_dwBaseAddr;
    sample.nHLSel = start.selector;
    if (sample.nHLSel == sb::kLowByteSamples || sample.nHLSel == sb::kHighByteSamples) {
        // The instrument reads 8-bit samples with the two bits below the
        // selector clear, which is how the address encodes; the bin itself
        // is normalised in place.
        const uint64_t startLowAt = block + pb::kStartAddress + sb::kAddressLowWord;
        const auto startLow = static_cast<uint16_t>(sb::EncodeSampleAddress(start));
        SplitContext where = m_Instrument;
        where.nSplit = split;
        where.dwBlockWord = blockWord;
        if (!Normalise(startLowAt, startLow, where))
            return false;
    }
    sample.dwLoopStart = address(pb::kLoopStartAddress).word - m_dwBaseAddr;
    sample.dwLoopEnd = address(pb::kLoopEndAddress).word - m_dwBaseAddr;
    return true;
}

void CDecompVoiceBin::RecordSplit(int program, int key, int split, int drum, const BlockSample& sample)
{
    SPLIT_INFO& info = m_SplitInfo[split];
    std::string name;
    FindSampleName(sample.dwStart, sample.nHLSel, name);
    std::memset(info.szName, 0, sizeof info.szName);
    std::memcpy(info.szName, name.data(), name.size() < sizeof info.szName - 1 ? name.size() : sizeof info.szName - 1);
    info.strExt = "wav";
    info.nBytesPerSample = sample.nHLSel == 0 ? 2 : 1;
    info.dwStart = 0;
    info.dwLoopStart = sample.dwLoopStart - sample.dwStart;
    info.dwLoopEnd = sample.dwLoopEnd - sample.dwStart;
    info.byReserved1 = info.byReserved2 = 0;
    info.nSampleRate = m_nSampleRate;
    if (drum) {
        m_DrumSplitIndex.emplace(std::make_tuple(program, key, split), m_DrumSplitList.size());
        m_DrumSplitList.push_back({program, key, split, name});
    }
}

bool CDecompVoiceBin::Normalise(uint64_t byteOffset, uint16_t value, const SplitContext& where)
{
    // A word normalised again keeps its first serial: it holds the same value.
    m_Patches.emplace(byteOffset, PatchedWord{value, m_Patches.size()});
    if (m_bPlanning) {
        m_PlannedPatches.push_back({byteOffset, value, m_nSteps++, where});
        return true;
    }
    if (!m_BinFile.isOpen())
        return true;
    uint8_t bytes[2];
    StoreU16(bytes, value);
    return m_BinFile.writeAt(byteOffset, bytes, 2);
}

int CDecompVoiceBin::GenerateWaveFile(int program, int key, int bank, int split, uint32_t start, int hlSel, int rootKey,
                                      int drum, uint32_t loopStart, uint32_t loopEnd)
{
    std::string shared;
    if (FindSampleName(start, hlSel, shared))
        return 1;
    if (hlSel == 3)
        return Report(Format("Invalid HL Sel: Pro - %d, Var - %d, SplitNo - %d", program, bank, split));
    if (start > loopEnd || loopStart > loopEnd ||
        !InBin(2 * static_cast<uint64_t>(start), 2 * (static_cast<uint64_t>(loopEnd) - start) + 2)) {
        return Report(Format("Sample data outside the voice bin: Pro-%d, Var-%d, SplitNo-%d", program, bank, split));
    }

    // Each sample byte goes into one WAV file, for the reason given in
    // WriteInsFile; the two samples of an 8-bit pair take alternate bytes.
    const uint64_t sampleBytes = 2 * (static_cast<uint64_t>(loopEnd) - start) + (hlSel == 0 ? 2 : 1);
    if (!m_Claimed.claim(2 * static_cast<uint64_t>(start) + (hlSel == 2 ? 1 : 0), sampleBytes, hlSel == 0 ? 1 : 2))
        return Report(
            Format("Sample data shared with another sample: Pro-%d, Var-%d, SplitNo-%d", program, bank, split));

    std::string name = drum ? Format("D_P%dB%d_%d_", program, bank & 0x7F, key)
                            : Format("P%dB%d-%d_", program, bank / 256, bank & 0x7F);
    name += NoteNumberToName(static_cast<uint8_t>(rootKey)) + "_" + std::to_string(split);

    WaveJob job;
    job.strName = name;
    job.qwData = 2 * static_cast<uint64_t>(start) + (hlSel == 2 ? 1 : 0);
    job.dwFrames = loopEnd - start + 1;
    job.nHLSel = hlSel;
    job.dwSampleRate = static_cast<uint32_t>(m_nSampleRate);
    job.dwRootKey = static_cast<uint32_t>(rootKey);
    job.dwLoopStart = loopStart - start;
    job.dwLoopEnd = loopEnd - start;
    job.nPatchesBefore = m_Patches.size();
    job.where = m_Instrument;
    job.where.nSplit = split;
    if (m_bPlanning) {
        job.nStep = m_nSteps++;
        m_PlannedWaves.push_back(std::move(job));
    } else {
        job.nStep = 0;
        const std::string path = m_strOutFolder + name + ".wav";
        if (!WriteWave(job, path, DecomposerValues(job))) {
            m_strWaveWriteError = path + ": " + std::strerror(errno);
            return 0;
        }
    }
    m_SampleNameIndex.emplace(std::make_pair(start, hlSel), m_SampleNameList.size());
    m_SampleNameList.push_back(std::make_unique<SAMPLE_NAME>(SAMPLE_NAME{start, static_cast<uint16_t>(hlSel), name}));
    return 1;
}

WaveValues CDecompVoiceBin::DecomposerValues(const WaveJob& job)
{
    return WaveValues{job.dwSampleRate, 0, job.dwRootKey, 0, false};
}

bool CDecompVoiceBin::WriteWave(const WaveJob& job, const std::string& path, const WaveValues& values) const
{
    const bool words = job.nHLSel == 0;
    const uint64_t sampleBytes = words ? 2 * static_cast<uint64_t>(job.dwFrames) : job.dwFrames;
    const auto dataBytes = static_cast<uint32_t>(sampleBytes);
    const uint32_t padBytes = dataBytes & 1;

    // The header up to the samples, then the pad byte and the smpl chunk
    // with the sample's one loop.
    const std::vector<uint8_t> sampler = platform::wav::EncodeSamplerChunk(
        {values.dwSamplePeriod, values.dwUnityNote, values.dwPitchFraction},
        {{platform::FourCC("loop"), 0, job.dwLoopStart, job.dwLoopEnd, 0, 0}});
    uint8_t header[platform::wav::canonical::kHeaderBytes];
    platform::wav::EncodePcmHeader(header, {1, values.dwSampleRate, static_cast<uint16_t>(words ? 16 : 8)}, dataBytes,
                                   static_cast<uint32_t>(sampler.size()));
    std::vector<uint8_t> bytes(padBytes, 0);
    bytes.insert(bytes.end(), sampler.begin(), sampler.end());

    platform::BinaryFile wave;
    bool written = wave.open(path, platform::BinaryFile::Mode::CreateReadWrite) && wave.write(header, sizeof header);
    if (written && words && !PatchesWithin(job.qwData, sampleBytes, job.nPatchesBefore)) {
        // The words go from the bin to the file as they are.
        written = wave.write(m_Bin + job.qwData, static_cast<size_t>(sampleBytes));
    } else if (written) {
        // 8-bit samples take every second byte; both kinds see the words
        // normalised before they were cut out.
        uint8_t chunk[1 << 15];
        uint8_t span[sizeof chunk];
        const size_t perChunk = words ? sizeof chunk : sizeof chunk / 2;
        for (uint64_t done = 0; written && done < sampleBytes;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(perChunk, sampleBytes - done));
            if (words) {
                CopyOut(job.qwData + done, count, chunk, job.nPatchesBefore);
            } else {
                CopyOut(job.qwData + 2 * done, 2 * count - 1, span, job.nPatchesBefore);
                for (size_t i = 0; i < count; ++i)
                    chunk[i] = static_cast<uint8_t>(span[2 * i] - (values.bUnsigned ? 128 : 0));
            }
            written = wave.write(chunk, count);
            done += count;
        }
    }
    written = written && wave.write(bytes.data(), bytes.size());
    if (!written) {
        const int error = errno;
        wave.close();
        errno = error;
    }
    return written;
}

int CDecompVoiceBin::FindSampleName(uint32_t start, int hlSel, std::string& name)
{
    auto found = m_SampleNameIndex.find({start, hlSel});
    if (found == m_SampleNameIndex.end())
        return 0;
    name = m_SampleNameList[found->second]->strName;
    return 1;
}

std::string CDecompVoiceBin::SampleOfDrumSplit(int program, int key, int split) const
{
    auto found = m_DrumSplitIndex.find({program, key, split});
    return found == m_DrumSplitIndex.end() ? std::string() : m_DrumSplitList[found->second].strName;
}
