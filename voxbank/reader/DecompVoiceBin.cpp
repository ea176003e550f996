#include "voxbank/reader/DecompVoiceBin.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/common/ScopeExit.h"
#include "voxbank/common/Utilities.h"
#include "voxbank/format/InstrumentFileFormat.h"
#include "voxbank/format/SoundBankFormat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// An address pair (h, l) of a parameter block: word address h * 4096 + l / 16.
uint32_t DecodeAddress(uint16_t high, uint16_t low) { return static_cast<uint32_t>(high) * 4096u + low / 16u; }

} // namespace

CDecompVoiceBin::CDecompVoiceBin() { Reset(); }

CDecompVoiceBin::~CDecompVoiceBin() { ClearSampleNames(); }

void CDecompVoiceBin::Reset()
{
    CloseAll();
    m_dwBaseAddr = 0x810000;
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
    m_Bin.clear();
    m_Claimed.clear();
    m_TailScanned.clear();
    m_InsData.clear();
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
    if (m_ErrorFile.isOpen())
        m_ErrorFile.writeLine(logLine);
    platform::showMessageBox("Error", boxText, platform::kBoxError);
    return 0;
}

bool CDecompVoiceBin::InBin(uint64_t byteOffset, uint64_t count) const
{
    return byteOffset <= m_Bin.size() && count <= m_Bin.size() - byteOffset;
}

uint16_t CDecompVoiceBin::WordAt(uint64_t byteOffset) const { return LoadU16(&m_Bin[byteOffset]); }

uint32_t CDecompVoiceBin::DwordAt(uint64_t byteOffset) const { return LoadU32(&m_Bin[byteOffset]); }

bool CDecompVoiceBin::Claim(uint64_t byteOffset, uint64_t count, uint64_t step)
{
    for (uint64_t at = byteOffset; at < byteOffset + count; at += step)
        if (m_Claimed[at])
            return false;
    for (uint64_t at = byteOffset; at < byteOffset + count; at += step)
        m_Claimed[at] = true;
    return true;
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
    if (!platform::pathExists(binFile)) {
        platform::showMessageBox("Error", "File is not exist! ", platform::kBoxError);
        return 0;
    }
    CloseAll();
    m_strErrorFile = GetModuleFolder() + "Error.txt";
    if (!m_ErrorFile.create(m_strErrorFile)) {
        platform::showMessageBox("Error", "Create Error.txt file failed! ", platform::kBoxError);
        return 0;
    }
    m_strBinFile = binFile;
    if (!m_BinFile.open(m_strBinFile, platform::BinaryFile::Mode::ReadWrite)) {
        Report("Open bin file failed", "Open bin file failed! ");
        CloseAll();
        return 0;
    }

    int result = 0;
    try {
        m_Bin.assign(m_BinFile.length(), 0);
        m_Claimed.assign(m_Bin.size(), false);
        m_TailScanned.assign(m_Bin.size(), false);
        if (!m_BinFile.seek(0) || !m_BinFile.readExact(m_Bin.data(), m_Bin.size())) {
            Report("Read bin file failed: " + m_strBinFile);
        } else if (!CheckVoiceBin()) {
            Report("Invalid voice bin file", "Invalid voice bin file! ");
        } else {
            result = 1;
            for (int program = 0; program < 128 && result; ++program) {
                uint32_t listWord = WordAt(kProgramIndexOffset + 2 * static_cast<uint64_t>(program));
                if (!ReadProgramList(program, listWord)) {
                    Report(Format("Error occured in the %d instrument table ", program));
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
                result = ReadDrumset(programBank & 0xFF, programBank >> 8, DwordAt(entry + soundbank_format::kEntryAddress));
            }
        }
    } catch (const std::bad_alloc&) {
        Report("Allocate memeory failed: " + m_strBinFile);
        result = 0;
    }

    m_Bin.clear();
    m_Bin.shrink_to_fit();
    m_Claimed.clear();
    m_Claimed.shrink_to_fit();
    m_TailScanned.clear();
    m_TailScanned.shrink_to_fit();
    m_InsData.clear();
    m_InsData.shrink_to_fit();
    CloseAll();
    if (result)
        platform::removeFile(m_strErrorFile);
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
            return Report(Format("Read voice param failed: Addr - %x, Pro - %d, BANK(%d-%d)", address, program, bank / 256,
                          bank & 0x7F));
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
    for (uint64_t word = addresses + 4 * static_cast<uint64_t>(count);; word += 2) {
        if (!InBin(word, 2))
            return Report(Format("Drumset block outside the voice bin: Addr-%x", address));
        if (m_TailScanned[word])
            return 1;
        m_TailScanned[word] = true;
        if (WordAt(word) == kEndMark)
            return 1;
    }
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
    if (!ByteOfAddress(address, splits))
        return Report(Format("Instrument outside the voice bin: Addr-%x", address));
    int count = 0;
    for (bool last = false; !last;) {
        if (count == kMaxSplits)
            return Report("The split number is out of 512, maybe the start address is not right ");
        uint64_t record = splits + kSplitRecordSize * static_cast<uint64_t>(count);
        if (!InBin(record, kSplitRecordSize))
            return Report(Format("Instrument outside the voice bin: Addr-%x", address));
        last = (m_Bin[record + instrument::split_record::kMark] & instrument::kLastSplitBit) != 0;
        ++count;
    }
    // A bank gives every instrument split records of its own. List entries
    // that name the same records again (or overlapping ones) would have a
    // small damaged bin written out over and over, far beyond its own size.
    if (!Claim(splits, kSplitRecordSize * static_cast<uint64_t>(count), 1))
        return Report(Format("Instrument shares split records with another: Addr-%x", address));

    m_InsData.assign(kSplitRecordSize * static_cast<size_t>(count), 0);
    uint32_t blockOffset = 3 * static_cast<uint32_t>(count);
    for (int s = 0; s < count; ++s) {
        uint64_t record = splits + kSplitRecordSize * static_cast<uint64_t>(s);
        uint16_t blockWord = WordAt(record + instrument::split_record::kBlockWord);
        uint32_t blockWords = 0;
        if (!PickSample(program, bank, s, blockWord, blockWords, key, drum))
            return Report(Format("Pick sample failed: Addr-%x, Pro-%d, Bank(%d-%d)", blockWord + address, program, bank / 256,
                          bank & 0x7F));
        uint8_t* placeholder = &m_InsData[kSplitRecordSize * static_cast<size_t>(s)];
        std::memcpy(placeholder, &m_Bin[record], instrument::split_record::kBlockWord);
        StoreU16(placeholder + instrument::split_record::kBlockWord, static_cast<uint16_t>(blockOffset));
        blockOffset += blockWords;
    }

    m_nSplitCnt = count;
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
    if (!m_InsFile.write(file))
        return Report("Write voice file failed: " + path);
    return 1;
}

int CDecompVoiceBin::PickSample(int program, int bank, int split, uint32_t blockWord, uint32_t& blockWords, int key,
                                int drum)
{
    if (split < 0 || split >= kMaxSplits)
        return 0;
    uint64_t block = 2 * static_cast<uint64_t>(blockWord);
    if (!InBin(block, 2))
        return Report(Format("Parameter block outside the voice bin: Addr-%x", blockWord));
    uint32_t words = BlockWords(m_Bin[block]);
    if (!InBin(block, 2 * static_cast<uint64_t>(words)))
        return Report(Format("Parameter block outside the voice bin: Addr-%x", blockWord));
    auto word = [&](int i) { return WordAt(block + 2 * static_cast<uint64_t>(i)); };

    uint16_t startLow = word(3);
    uint32_t start = DecodeAddress(word(2), startLow) - m_dwBaseAddr;
    int hlSel = (startLow / 4) & 3;
    if (hlSel == 1 || hlSel == 2) {
        // The instrument reads 8-bit samples with the two lowest bits clear;
        // the bin itself is normalised in place.
        startLow = static_cast<uint16_t>(startLow & ~3u);
        StoreU16(&m_Bin[block + 6], startLow);
        if (!m_BinFile.seek(block + 6) || !m_BinFile.write(&m_Bin[block + 6], 2))
            return Report("Write bin file failed: " + m_strBinFile);
    }
    uint32_t loopStart = DecodeAddress(word(4), word(5)) - m_dwBaseAddr;
    uint32_t loopEnd = DecodeAddress(word(6), word(7)) - m_dwBaseAddr;
    int coarse = word(21) >> 8;
    int rootKey = coarse <= 63 ? 64 - coarse : 320 - coarse;
    if (drum)
        rootKey = key;

    // Relative addresses below the base wrap to values far beyond any bin,
    // which the range check of GenerateWaveFile refuses.
    if (loopEnd < loopStart)
        return Report(Format("Address Error: LoopEnd < LoopStart: Pro-%d, Var-%d", program, bank));
    if (loopStart < start)
        return Report(Format("Address Error: LoopStart < Start: Pro-%d, Var-%d", program, bank));
    m_strWaveWriteError.clear();
    if (!GenerateWaveFile(program, key, bank, split, start, hlSel, rootKey, drum, loopStart, loopEnd))
        return Report(Format("Generate wave file failed: Pro-%d, Var-%d", program, bank) +
                      (m_strWaveWriteError.empty() ? "" : "\n" + m_strWaveWriteError));

    SPLIT_INFO& info = m_SplitInfo[split];
    std::string name;
    FindSampleName(start, hlSel, name);
    std::memset(info.szName, 0, sizeof info.szName);
    std::memcpy(info.szName, name.data(), name.size() < sizeof info.szName - 1 ? name.size() : sizeof info.szName - 1);
    info.strExt = "wav";
    info.nBytesPerSample = hlSel == 0 ? 2 : 1;
    info.dwStart = 0;
    info.dwLoopStart = loopStart - start;
    info.dwLoopEnd = loopEnd - start;
    info.byReserved1 = info.byReserved2 = 0;
    info.nSampleRate = m_nSampleRate;
    if (drum) {
        m_DrumSplitIndex.emplace(std::make_tuple(program, key, split), m_DrumSplitList.size());
        m_DrumSplitList.push_back({program, key, split, name});
    }

    blockWords = words;
    m_InsData.insert(m_InsData.end(), m_Bin.begin() + static_cast<std::ptrdiff_t>(block),
                     m_Bin.begin() + static_cast<std::ptrdiff_t>(block + 2 * static_cast<uint64_t>(words)));
    return 1;
}

int CDecompVoiceBin::GenerateWaveFile(int program, int key, int bank, int split, uint32_t start, int hlSel, int rootKey,
                                      int drum, uint32_t loopStart, uint32_t loopEnd)
{
    std::string shared;
    if (FindSampleName(start, hlSel, shared))
        return 1;
    if (hlSel == 3)
        return Report(Format("Invalid HL Sel: Pro - %d, Var - %d, SplitNo - %d", program, bank, split));
    if (start > loopEnd || loopStart > loopEnd || !InBin(2 * static_cast<uint64_t>(start),
                                                         2 * (static_cast<uint64_t>(loopEnd) - start) + 2)) {
        return Report(Format("Sample data outside the voice bin: Pro-%d, Var-%d, SplitNo-%d", program, bank, split));
    }

    // Each sample byte goes into one WAV file, for the reason given in
    // WriteInsFile; the two samples of an 8-bit pair take alternate bytes.
    const uint64_t sampleBytes = 2 * (static_cast<uint64_t>(loopEnd) - start) + (hlSel == 0 ? 2 : 1);
    if (!Claim(2 * static_cast<uint64_t>(start) + (hlSel == 2 ? 1 : 0), sampleBytes, hlSel == 0 ? 1 : 2))
        return Report(Format("Sample data shared with another sample: Pro-%d, Var-%d, SplitNo-%d", program, bank, split));

    std::string name = drum ? Format("D_P%dB%d_%d_", program, bank & 0x7F, key)
                            : Format("P%dB%d-%d_", program, bank / 256, bank & 0x7F);
    name += NoteNumberToName(static_cast<uint8_t>(rootKey)) + "_" + std::to_string(split);
    std::string path = m_strOutFolder + name + ".wav";

    const uint8_t* words = &m_Bin[2 * static_cast<uint64_t>(start)];
    uint32_t frames = loopEnd - start + 1;
    std::vector<uint8_t> data;
    if (hlSel == 0) {
        data.assign(words, words + 2 * static_cast<uint64_t>(frames));
    } else {
        data.resize(frames);
        for (uint32_t i = 0; i < frames; ++i)
            data[i] = words[2 * static_cast<uint64_t>(i) + (hlSel == 2 ? 1 : 0)];
    }
    uint32_t dataBytes = static_cast<uint32_t>(data.size());
    uint32_t padBytes = dataBytes & 1;
    uint16_t blockAlign = hlSel == 0 ? 2 : 1;

    std::vector<uint8_t> file;
    file.reserve(dataBytes + 112);
    ByteWriter out(file);
    out.bytes("RIFF", 4).u32(dataBytes + padBytes + 104).bytes("WAVE", 4);
    out.bytes("fmt ", 4).u32(16).u16(1).u16(1).u32(static_cast<uint32_t>(m_nSampleRate));
    out.u32(static_cast<uint32_t>(m_nSampleRate) * blockAlign).u16(blockAlign).u16(8u * blockAlign);
    out.bytes("data", 4).u32(dataBytes).bytes(data.data(), data.size()).zeros(padBytes);
    out.bytes("smpl", 4).u32(60).u32(0).u32(0).u32(0).u32(static_cast<uint32_t>(rootKey)).u32(0).u32(0).u32(0);
    out.u32(1).u32(0).bytes("loop", 4).u32(0).u32(loopStart - start).u32(loopEnd - start).u32(0).u32(0);

    platform::BinaryFile wave;
    if (!wave.open(path, platform::BinaryFile::Mode::CreateReadWrite) || !wave.write(file)) {
        m_strWaveWriteError = path + ": " + std::strerror(errno);
        return 0;
    }
    wave.close();
    m_SampleNameIndex.emplace(std::make_pair(start, hlSel), m_SampleNameList.size());
    m_SampleNameList.push_back(std::make_unique<SAMPLE_NAME>(SAMPLE_NAME{start, static_cast<uint16_t>(hlSel), name}));
    return 1;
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
