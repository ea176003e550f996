// The one reader of WAV headers: over any byte source it finds the PCM
// format record, the sampler chunk's tuning and last loop, and the sample
// data, and says which check failed in the words the player and a build
// show. Also the plain format-record read that tools use on their own walk.
#pragma once

#include "platform/Riff.h"
#include "platform/WaveFormat.h"
#include "platform/wav/WavLayout.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::wav {

// A data chunk that runs past the end of the file (a recording cut short).
struct CutData {
    bool cut = false;
    uint32_t stated = 0;  // the size its header gives
    uint32_t present = 0; // the bytes that are there
};

// What a check found, as far as it got: a field the check did not reach
// keeps the value it had, as the player's members do between files.
struct WavHeader {
    RiffChunk riff;
    RiffChunk chunk; // the chunk the check looked at last
    WAVEFORMATEX format{};
    uint32_t fmtSize = 0;  // bytes of the format record read
    uint32_t smplSize = 0; // body size of the sampler chunk
    LoopRecord loop{};     // the last whole loop record
    // The tuning inputs, set once the check has passed the sampler step.
    bool tuned = false;
    int unityNote = 0;
    int samplePeriod = 0;
    uint32_t dataSize = 0; // the bytes present of a cut data chunk
    int32_t dataOffset = 0;
    CutData cut;
};

// Kinds of the player's message box: 0 error, 1 warning, 2 information.
constexpr unsigned kKindError = 0;
constexpr unsigned kKindWarning = 1;
constexpr unsigned kKindInformation = 2;

// The failed step of a check; no text when every step passed. The message
// is the text followed by the file's path.
struct Refusal {
    const char* text = nullptr;
    unsigned kind = kKindInformation;
    explicit operator bool() const { return text != nullptr; }
};

// The whole check: a RIFF "WAVE" with a PCM "fmt " of 8 or 16 bits, an
// optional "smpl" and a nonempty "data"; leaves the file at the first byte
// of the sample data. A cut data chunk passes with the bytes present.
Refusal ReadWavHeader(RiffFile& wave, WavHeader& header);

// The second line of the message about a cut data chunk.
std::string CutDetail(const CutData& cut);

enum class FormatRead { Ok, NotFound, Short };
// The next "fmt " chunk of form from the current position, and up to
// capacity bytes of its record into record (bytes: how many); Short when
// the chunk runs past its parent or the file, or holds fewer than minimum.
// Leaves the position after the bytes read.
FormatRead ReadFormatRecord(RiffFile& wave, const RiffChunk& form, RiffChunk& chunk, uint8_t* record, size_t capacity,
                            size_t minimum, size_t& bytes);

// The file's first prefixBytes hold a RIFF "WAVE" whose format is PCM of 8
// or 16 bits: a quick look that opens nothing more.
bool IsPlainPcmWav(const PrefixedFileSource& bytes);

// The tuning of a sample: semitones from 44.1 kHz (coarse, 4 for none) and
// 128ths of a semitone (fine); a negative period lowers it by 100 cents.
struct Tuning {
    int coarse = 4;
    int fine = 0;
};
Tuning TuningOf(int samplePeriod, int sampleRate);

} // namespace platform::wav

namespace platform::wav {

// Shows a message of the reader's kinds (any other kind shows nothing),
// captioned with the application's name.
void ShowReaderMessage(const std::string& text, unsigned kind);

// The message of a file that exists but cannot be opened.
std::string OpenFailureText(const std::string& path);

// A WAV reader without device or window, for a build and the tools: it
// checks one file at a time and keeps what a build takes from it. A data
// chunk cut short is refused, since a kit must not store silence in place
// of the part of a sample that is missing. Refusals are shown as messages,
// in the words of the player's check.
class WavInfoReader {
public:
    // False without a message for a missing file.
    bool open(const std::string& path);
    // The check over bytes at hand (read ahead, or in memory); path names
    // the file in messages.
    bool openFrom(std::unique_ptr<ByteSource> source, const std::string& path);

    const WAVEFORMATEX& format() const { return m_header.format; }
    uint32_t dataSize() const { return m_header.dataSize; }
    int32_t dataOffset() const { return m_header.dataOffset; }
    const LoopRecord& loop() const { return m_header.loop; }
    Tuning tuning() const { return m_tuning; }

private:
    WavHeader m_header;
    Tuning m_tuning;
};

} // namespace platform::wav
