#include "player/WavePlay.h"

#include "platform/AppFolder.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

#include <cmath>
#include <cstring>

namespace {

using platform::FourCC;
using platform::RiffStatus;

constexpr uint32_t kSmplHeaderSize = 36;
constexpr uint32_t kLoopRecordSize = 24;
constexpr uint32_t kFmtMinimum = 16; // up to wBitsPerSample

uint32_t Load32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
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
    int result = 0;
    auto fail = [&](const char* text, unsigned kind = 2) {
        MyMessageBox(text + path, kind);
        return 0;
    };

    // One pass through the steps; every exit below goes through the close.
    [&] {
        if (m_hmmio.findRiff(FourCC("WAVE"), m_ckRiff) != RiffStatus::Ok)
            return fail("It is not a wave format file: ");
        RiffStatus status = m_hmmio.findChunk(m_ckRiff, FourCC("fmt "), m_ckChunk);
        if (status != RiffStatus::Ok) {
            // A "fmt " chunk that runs past its end gives a short read.
            if (status != RiffStatus::NotFound && m_ckChunk.id == FourCC("fmt "))
                return fail("Read format chunk failed: ");
            return fail("Can't find the fmt chunk: ");
        }
        uint32_t wanted = m_ckChunk.size < sizeof(WAVEFORMATEX) ? m_ckChunk.size : sizeof(WAVEFORMATEX);
        // A chunk too short for the bits per sample would leave that field
        // to the previous file; such a chunk counts as a short read.
        if (wanted < kFmtMinimum)
            return fail("Read format chunk failed: ");
        uint8_t raw[sizeof(WAVEFORMATEX)];
        if (!m_hmmio.readExact(raw, wanted))
            return fail("Read format chunk failed: ");
        std::memcpy(&format, raw, wanted);
        m_dwFmtSize = wanted;
        if (format.wFormatTag != WAVE_FORMAT_PCM)
            return fail("Can't support non-PCM format wave data: ");
        if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
            return fail("The bits per sample must be 8 or 16: ");
        if (m_hmmio.ascend(m_ckChunk, &m_ckRiff) != RiffStatus::Ok)
            return fail("Ascend fmt chunk failed: ");

        const uint32_t rate = format.nSamplesPerSec;
        // No sampler chunk: the period follows from the rate (none for rate 0).
        auto tuneFromRate = [&] {
            CalcCTuneFTune(60, static_cast<int>(rate != 0 ? 1000000000u / rate : 0u), static_cast<int>(rate));
        };
        platform::RiffChunk smpl;
        status = m_hmmio.findChunk(m_ckRiff, FourCC("smpl"), smpl);
        if (status == RiffStatus::Ok) {
            m_dwSmplSize = smpl.size;
            uint8_t header[kSmplHeaderSize];
            if (smpl.size >= kSmplHeaderSize) {
                if (!m_hmmio.readExact(header, kSmplHeaderSize))
                    return fail("Read smpl chunk failed: ");
                CalcCTuneFTune(static_cast<int>(Load32(header + 12)), static_cast<int>(Load32(header + 8)),
                               static_cast<int>(rate));
                // Only the records that lie wholly inside the chunk count.
                uint32_t fit = (smpl.size - kSmplHeaderSize) / kLoopRecordSize;
                uint32_t count = Load32(header + 28);
                for (uint32_t i = 0; i < count && i < fit; ++i) {
                    uint8_t record[kLoopRecordSize];
                    if (!m_hmmio.readExact(record, kLoopRecordSize))
                        return fail("Read smpl chunk failed: ");
                    m_Loop = {Load32(record), Load32(record + 4), Load32(record + 8), Load32(record + 12),
                              Load32(record + 16), Load32(record + 20)};
                }
            } else {
                tuneFromRate();
            }
            if (m_hmmio.ascend(smpl, &m_ckRiff) != RiffStatus::Ok)
                return fail("Ascend smpl chunk failed: ");
        } else if (status != RiffStatus::NotFound && smpl.id == FourCC("smpl")) {
            return fail("Read smpl chunk failed: ");
        } else {
            tuneFromRate();
        }

        if (m_hmmio.findRiff(FourCC("WAVE"), m_ckRiff) != RiffStatus::Ok)
            return fail("It is not a wave format file: ");
        if (m_hmmio.findChunk(m_ckRiff, FourCC("data"), m_ckChunk) != RiffStatus::Ok)
            return fail("Cannot find data chunk: ");
        m_dwDataSize = m_ckChunk.size;
        m_lDataOffset = static_cast<int32_t>(m_hmmio.position());
        if (m_dwDataSize == 0)
            return fail("Not find audio data in this file: ", 0);
        result = 1;
        return 1;
    }();

    if (closeFlag)
        CloseFile();
    return result;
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
