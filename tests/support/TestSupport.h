// Shared helpers of the test programs: the per-process application folder,
// the captured message boxes, files and generated WAV data.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Message {
    std::string caption;
    std::string text;
    unsigned type;
};

// The temporary application folder of this test process (trailing '/').
const std::string& AppFolder();
// A fresh scratch folder for the running test, inside the application folder.
std::string ScratchFolder();

// Messages may come from the player's threads: hold MessagesMutex() while
// reading Messages() directly.
std::vector<Message>& Messages();
std::mutex& MessagesMutex();
void ClearMessages();
// Every captured text, one per line, for failure output.
std::string MessageLog();
// The texts only, in order.
std::vector<std::string> MessageTexts();

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteTextFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Every entry of a folder but "." and "..", dot files included, in byte
// order; empty when the folder does not exist.
std::vector<std::string> ListFolder(const std::string& folder);

// Runs a shell command; returns its exit status and fills output with what it
// printed on stdout and stderr.
int RunCommand(const std::string& command, std::string* output = nullptr);
// A path quoted for the shell; the tests' paths hold no single quote.
std::string Quote(const std::string& text);

// A WAV file made from parameters.
struct WavSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 44100;
    uint16_t bits = 16;
    std::vector<uint8_t> data; // raw sample bytes
    bool withSmpl = false;
    uint32_t samplePeriod = 0;
    uint32_t unityNote = 60;
    uint32_t pitchFraction = 0;
    std::vector<std::pair<uint32_t, uint32_t>> loops;  // start, end
    std::vector<std::vector<uint8_t>> chunksBeforeFmt; // whole chunks
    std::vector<std::vector<uint8_t>> chunksAfterData;
};
std::vector<uint8_t> MakeWav(const WavSpec& wavShape);
// A WAV file whose headers claim dataSize bytes of samples: a few real
// bytes, the rest a hole, so that gigabytes cost no disk. False when the
// file cannot be made.
bool WriteSparseWav(const std::string& path, uint16_t channels, uint16_t bits, uint32_t dataSize);
// A whole chunk: identifier, size, body and a pad byte for odd sizes.
std::vector<uint8_t> MakeChunk(const char id[4], const std::vector<uint8_t>& body);
// The chunks of a well-formed RIFF file (pad bytes skipped), and the way back.
struct ChunkBytes {
    std::string id;
    std::vector<uint8_t> body;
    bool operator==(const ChunkBytes&) const = default;
};
std::vector<ChunkBytes> SplitChunks(const std::vector<uint8_t>& file);
std::vector<uint8_t> JoinChunks(const std::vector<ChunkBytes>& chunks, const char form[4] = "WAVE");

// Deterministic sample bytes.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed = 1);
// Bytes written as hex digits ("5b00 300a"); blanks are skipped. For inputs
// kept from fuzzing.
std::vector<uint8_t> FromHex(const std::string& hex);

// The process's peak resident memory so far, in KiB.
long PeakKilobytes();
// The number of open descriptors of the process.
int OpenDescriptors();

// Sets VOXBANK_THREADS for one scope (unsets it for null) and puts back what
// the suite ran with.
class ThreadSetting {
public:
    explicit ThreadSetting(const char* value);
    ~ThreadSetting();
    ThreadSetting(const ThreadSetting&) = delete;
    ThreadSetting& operator=(const ThreadSetting&) = delete;

private:
    std::optional<std::string> m_before;
};

} // namespace testing_support
