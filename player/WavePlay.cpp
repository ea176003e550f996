#include "player/WavePlay.h"

#include "platform/AppFolder.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/common/LittleEndian.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using platform::FourCC;
using platform::RiffStatus;

constexpr uint32_t kSmplHeaderSize = 36;
constexpr uint32_t kLoopRecordSize = 24;
constexpr uint32_t kFmtMinimum = 16; // up to wBitsPerSample

// The message of a failed step of the check; no text when the step passed.
struct Failure {
    const char* text = nullptr;
    unsigned kind = 2;
    explicit operator bool() const { return text != nullptr; }
};

// The PCM format record of the "fmt " chunk, 8 or 16 bits.
Failure ReadFormat(platform::RiffFile& wave, platform::RiffChunk& form, platform::RiffChunk& chunk,
                   WAVEFORMATEX& format, uint32_t& fmtSize)
{
    if (wave.findRiff(FourCC("WAVE"), form) != RiffStatus::Ok)
        return {"It is not a wave format file: "};
    RiffStatus status = wave.findChunk(form, FourCC("fmt "), chunk);
    if (status != RiffStatus::Ok) {
        // A "fmt " chunk that runs past its end gives a short read.
        if (status != RiffStatus::NotFound && chunk.id == FourCC("fmt "))
            return {"Read format chunk failed: "};
        return {"Can't find the fmt chunk: "};
    }
    uint32_t wanted = chunk.size < sizeof(WAVEFORMATEX) ? chunk.size : sizeof(WAVEFORMATEX);
    // A chunk too short for the bits per sample would leave that field to
    // the previous file; such a chunk counts as a short read.
    if (wanted < kFmtMinimum)
        return {"Read format chunk failed: "};
    uint8_t raw[sizeof(WAVEFORMATEX)];
    if (!wave.readExact(raw, wanted))
        return {"Read format chunk failed: "};
    std::memcpy(&format, raw, wanted);
    fmtSize = wanted;
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return {"Can't support non-PCM format wave data: "};
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return {"The bits per sample must be 8 or 16: "};
    if (wave.ascend(chunk, &form) != RiffStatus::Ok)
        return {"Ascend fmt chunk failed: "};
    return {};
}

using Tune = std::function<void(int unityNote, int samplePeriod, int sampleRate)>;

// Only the loop records that lie wholly inside the chunk count; the last one is kept.
Failure ReadLoops(platform::RiffFile& wave, const uint8_t* header, uint32_t smplSize,
                  CWavePlay::LOOP_RECORD& loop)
{
    uint32_t fit = (smplSize - kSmplHeaderSize) / kLoopRecordSize;
    uint32_t count = LoadU32(header + 28);
    for (uint32_t i = 0; i < count && i < fit; ++i) {
        uint8_t record[kLoopRecordSize];
        if (!wave.readExact(record, kLoopRecordSize))
            return {"Read smpl chunk failed: "};
        loop = {LoadU32(record), LoadU32(record + 4), LoadU32(record + 8), LoadU32(record + 12),
                LoadU32(record + 16), LoadU32(record + 20)};
    }
    return {};
}

// The tuning and the loop of the "smpl" chunk; without one the tuning
// follows from the rate (no period for rate 0).
Failure ReadSampler(platform::RiffFile& wave, platform::RiffChunk& form, uint32_t rate, uint32_t& smplSize,
                    CWavePlay::LOOP_RECORD& loop, const Tune& tune)
{
    auto tuneFromRate = [&] {
        tune(60, static_cast<int>(rate != 0 ? 1000000000u / rate : 0u), static_cast<int>(rate));
    };
    platform::RiffChunk smpl;
    RiffStatus status = wave.findChunk(form, FourCC("smpl"), smpl);
    if (status != RiffStatus::Ok) {
        if (status != RiffStatus::NotFound && smpl.id == FourCC("smpl"))
            return {"Read smpl chunk failed: "};
        tuneFromRate();
        return {};
    }
    smplSize = smpl.size;
    if (smpl.size >= kSmplHeaderSize) {
        uint8_t header[kSmplHeaderSize];
        if (!wave.readExact(header, kSmplHeaderSize))
            return {"Read smpl chunk failed: "};
        tune(static_cast<int>(LoadU32(header + 12)), static_cast<int>(LoadU32(header + 8)), static_cast<int>(rate));
        if (Failure failure = ReadLoops(wave, header, smpl.size, loop))
            return failure;
    } else {
        tuneFromRate();
    }
    if (wave.ascend(smpl, &form) != RiffStatus::Ok)
        return {"Ascend smpl chunk failed: "};
    return {};
}

// A data chunk that runs past the end of the file (a recording cut short):
// the sizes are told, beside the failure or the success of the check.
struct CutData {
    bool cut = false;
    uint32_t stated = 0;
    uint32_t present = 0;
};

// Leaves the file at the first byte of the sample data. A cut data chunk
// counts with the bytes that are there.
Failure FindSampleData(platform::RiffFile& wave, platform::RiffChunk& form, platform::RiffChunk& chunk,
                       uint32_t& dataSize, int32_t& dataOffset, CutData& cut)
{
    if (wave.findRiff(FourCC("WAVE"), form) != RiffStatus::Ok)
        return {"It is not a wave format file: "};
    const RiffStatus status = wave.findChunk(form, FourCC("data"), chunk);
    cut = {};
    if (status == RiffStatus::Truncated && chunk.id == FourCC("data") && wave.seek(chunk.dataOffset)) {
        cut = {true, chunk.size, static_cast<uint32_t>(wave.size() - chunk.dataOffset)};
    } else if (status != RiffStatus::Ok) {
        return {"Cannot find data chunk: "};
    }
    dataSize = cut.cut ? cut.present : chunk.size;
    dataOffset = static_cast<int32_t>(wave.position());
    if (dataSize == 0)
        return {"Not find audio data in this file: ", 0};
    return {};
}

std::string CutDetail(const CutData& cut)
{
    return "it holds " + std::to_string(cut.present) + " of the " + std::to_string(cut.stated) +
           " bytes of sample data that its header gives";
}

} // namespace

void CWavePlay::CloseFile() { m_hmmio.close(); }

void CWavePlay::MyMessageBox(std::string text, unsigned int kind)
{
    static const unsigned kBoxOfKind[] = {platform::kBoxError, platform::kBoxWarning, platform::kBoxInformation};
    if (kind < 3)
        platform::showMessageBox(platform::applicationName(), text, kBoxOfKind[kind]);
}

int CWavePlay::CheckValidity(std::string path, WAVEFORMATEX& format, int closeFlag)
{
    auto file = std::make_unique<platform::FileByteSource>();
    if (!file->open(path, false)) {
        CloseFile();
        size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        MyMessageBox("Open the wav file failed: " + name + "\n" +
                         "maybe this file is protected and cannot be opened.\n" +
                         "or it is being used by another application and is unavailable.",
                     2);
        return 0;
    }
    return CheckValidityFrom(std::move(file), path, format, closeFlag);
}

int CWavePlay::CheckValidityFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path,
                                 WAVEFORMATEX& format, int closeFlag)
{
    m_hmmio.attach(std::move(source));
    Failure failure = ReadFormat(m_hmmio, m_ckRiff, m_ckChunk, format, m_dwFmtSize);
    if (!failure)
        failure = ReadSampler(m_hmmio, m_ckRiff, format.nSamplesPerSec, m_dwSmplSize, m_Loop,
                              [this](int note, int period, int rate) { CalcCTuneFTune(note, period, rate); });
    CutData cut;
    if (!failure)
        failure = FindSampleData(m_hmmio, m_ckRiff, m_ckChunk, m_dwDataSize, m_lDataOffset, cut);
#if defined(VOXBANK_BUILDING)
    // A kit must not store silence in place of the part of a sample that is
    // missing: libvoxbank refuses a cut file.
    if (!failure && cut.cut) {
        MyMessageBox("The wave file is cut short: " + path + "\n" + CutDetail(cut), 2);
        failure = {"", 2};
        m_dwDataSize = cut.stated;
    }
#else
    // The player plays what a cut recording holds, and says so.
    if (!failure && cut.cut)
        MyMessageBox("The wave file is cut short: " + path + "\n" + CutDetail(cut) + "; only those are played", 1);
#endif
    if (failure && *failure.text)
        MyMessageBox(failure.text + path, failure.kind);
    // Every way out closes when asked to.
    if (closeFlag)
        CloseFile();
    return failure ? 0 : 1;
}

void CWavePlay::CalcCTuneFTune(int unityNote, int samplePeriod, int sampleRate)
{
    (void)unityNote;
    int semitones = 0;
    double fraction = 0.0;
    // A rate that reads as negative (2^31 Hz or more in the file) has no
    // logarithm; it tunes like 0, as no shift.
    if (sampleRate != 44100 && sampleRate > 0) {
        // The stores into float are part of the result: 22050 Hz gives a
        // fine tune of 1, not 0.
        float a = static_cast<float>(std::log(static_cast<double>(sampleRate)));
        float b = static_cast<float>(std::log(44100.0));
        float ln2 = static_cast<float>(std::log(2.0));
        float q = static_cast<float>((static_cast<double>(a) - static_cast<double>(b)) / static_cast<double>(ln2));
        double s = static_cast<double>(q) * 12.0;
        semitones = static_cast<int>(s);
        fraction = (s - semitones) * 127.0;
    }
    double cents = samplePeriod < 0 ? -100.0 : 0.0;
    double f = fraction + cents * 1.2699999809265137;
    int fine = static_cast<int>(f > 0 ? f + 0.5 : f - 0.5);
    int carry = 0;
    if (fine < 0) {
        fine += 128;
        carry = -1;
    } else if (fine > 127) {
        fine -= 128;
        carry = 1;
    }
    m_nFineTune = fine;
    m_nCoarseTune = semitones + carry + 4;
}

int CWavePlay::Open(std::string path, int playFlag)
{
    if (!platform::pathExists(path))
        return 0;
    if (!CheckValidity(path, m_wfx, playFlag == 0 ? 1 : 0))
        return 0;
    if (playFlag == 0)
        return 1;
    return PrepareToPlay();
}

int CWavePlay::OpenFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path)
{
    return CheckValidityFrom(std::move(source), path, m_wfx, 1);
}

void CWavePlay::GetWaveFormatEx(WAVEFORMATEX& format) const { format = m_wfx; }

int CWavePlay::GetDataSize() const { return static_cast<int>(m_dwDataSize); }

void CWavePlay::GetLoopStartLoopEnd(uint32_t& start, uint32_t& end) const
{
    start = m_Loop.dwStart;
    end = m_Loop.dwEnd;
}

void CWavePlay::GetCTuneFTune(int& coarse, int& fine) const
{
    coarse = m_nCoarseTune;
    fine = m_nFineTune;
}
