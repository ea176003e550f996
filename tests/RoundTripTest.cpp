// Build, check and open a kit, then compare what comes back with what went
// in: the voice table through the accessors, and every extracted WAV file's
// data, rate and sampler values, also as read by sox.
#include "ContainerFixture.h"
#include "TestSupport.h"

#include "voxbank.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

using namespace testing_support;

namespace {

struct Sample {
    std::string path;
    uint16_t bits;
    uint16_t channels;
    uint32_t rate;
    size_t frames;
    uint32_t seed;
    std::vector<uint8_t> data; // interleaved, as in the input file
};

struct Line {
    std::string sample;
    uint32_t volume, velLow, velHigh, rootKey, pitchFraction, period;
};

struct Voice {
    std::string name;
    std::vector<Line> lines;
};

// What one slot of the opened table should hold.
struct ExpectedSlot {
    int voice, slot;
    std::string fileName;      // in Samples
    std::vector<uint8_t> data; // one channel
    uint32_t rate;
    uint16_t bits;
    uint32_t volume, velLow, velHigh, rootKey, pitchFraction, period;
};

std::vector<uint8_t> Channel(const Sample& s, int channel)
{
    if (s.channels == 1)
        return s.data;
    size_t bytes = s.bits / 8;
    std::vector<uint8_t> out;
    for (size_t frame = 0; frame < s.frames; ++frame)
        for (size_t b = 0; b < bytes; ++b)
            out.push_back(s.data[(frame * 2 + static_cast<size_t>(channel)) * bytes + b]);
    return out;
}

std::string FileStem(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.rfind('.'));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The body of the first data chunk, and the fields the opener sets, found by
// walking the chunks.
struct WaveFields {
    bool ok = false;
    uint32_t rate = 0, unity = 0, period = 0, fraction = 0;
    uint16_t bits = 0, channels = 0;
    std::vector<uint8_t> data;
};

WaveFields ReadWaveFields(const std::string& path)
{
    std::vector<uint8_t> f = ReadFile(path);
    WaveFields w;
    if (f.size() < 12 || std::string(f.begin(), f.begin() + 4) != "RIFF")
        return w;
    bool fmt = false, data = false, smpl = false;
    for (size_t at = 12; at + 8 <= f.size();) {
        std::string id(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4);
        uint32_t size = LoadU32(&f[at + 4]);
        if (size > f.size() - at - 8)
            return w;
        const uint8_t* body = &f[at + 8];
        if (id == "fmt " && size >= 16) {
            w.channels = LoadU16(body + 2);
            w.rate = LoadU32(body + 4);
            w.bits = LoadU16(body + 14);
            fmt = true;
        } else if (id == "data" && !data) {
            w.data.assign(body, body + size);
            data = true;
        } else if (id == "smpl" && size >= 36) {
            w.period = LoadU32(body + 8);
            w.unity = LoadU32(body + 12);
            w.fraction = LoadU32(body + 16);
            smpl = true;
        }
        at += 8 + size + (size & 1);
    }
    w.ok = fmt && data && smpl;
    return w;
}

std::string Sox(const std::string& option, const std::string& path)
{
    std::string out;
    if (RunCommand("sox --i " + option + " '" + path + "' 2>&1", &out) != 0)
        return "sox failed: " + out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class Kit {
public:
    std::map<std::string, Sample> samples;
    std::vector<Voice> voices;
    std::string list;

    explicit Kit(const std::string& folder)
    {
        std::string a = folder + "Drums A/", b = folder + "drums b/";
        RunCommand("mkdir -p '" + a + "' '" + b + "'");
        // 16-bit and 8-bit, mono and stereo, at several rates. The 8-bit
        // samples pair as the pool lays them out: HatB under HatA, Odd under
        // Ride, the right half of Clap under its left half.
        Add("kick", a + "Kick.wav", 16, 1, 44100, 1000);
        Add("snare", a + "Snare.wav", 16, 2, 48000, 300);
        Add("hatA", a + "HatA.wav", 8, 1, 22050, 1000);
        Add("hatB", a + "HatB.wav", 8, 1, 11025, 800);
        Add("ride", a + "Ride.wav", 8, 1, 32000, 900);
        Add("odd", a + "Odd.wav", 8, 1, 16000, 333);
        Add("clap", a + "Clap.wav", 8, 2, 24000, 250);
        Add("tomA", a + "Tom.wav", 16, 1, 8000, 120);
        Add("tomB", b + "Tom.wav", 16, 1, 96000, 140); // same name, another folder
        voices = {
            {"Kick", {{"kick", 110, 0, 100, 36, 0, 22676}}},
            // Shares the kick (same file) and the 8-bit HatA.
            {"Kick Layer", {{"kick", 60, 0, 63, 36, 0, 22676}, {"hatA", 70, 64, 127, 42, 0x20000000, 45351}}},
            {"Snare", {{"snare", 120, 5, 127, 38, 0x10, 20833}}},
            {"Hat B", {{"hatB", 90, 10, 127, 44, 0, 90703}}},
            {"Ride", {{"ride", 80, 0, 127, 51, 7, 31250}}},
            {"Odd", {{"odd", 75, 1, 126, 60, 0, 62500}}},
            {"Clap", {{"clap", 85, 2, 125, 39, 0, 41667}}},
            {"Tom", {{"tomA", 95, 0, 127, 45, 0, 125000}}},
            {"Tom 2", {{"tomB", 96, 0, 127, 47, 0, 10417}}},
        };
        for (const Voice& v : voices) {
            list += "[" + v.name + "]\n";
            for (size_t k = 0; k < v.lines.size(); ++k) {
                const Line& l = v.lines[k];
                const Sample& s = samples.at(l.sample);
                list += std::to_string(k + 1) + "=" + std::to_string(s.bits) + "," + std::to_string(s.rate) + "," +
                        std::to_string(s.channels) + "," + std::to_string(l.volume) + "," + std::to_string(l.velLow) +
                        "," + std::to_string(l.velHigh) + "," + std::to_string(l.rootKey) + "," +
                        std::to_string(l.pitchFraction) + "," + std::to_string(l.period) + "," +
                        std::to_string(s.data.size()) + "," + s.path + "\n";
            }
        }
    }

    // The table an open should give back, slot by slot.
    std::vector<ExpectedSlot> Expected() const
    {
        std::vector<ExpectedSlot> out;
        std::set<std::string> names;
        std::map<std::string, std::string> nameOfPath;
        for (size_t v = 0; v < voices.size(); ++v) {
            int slot = 0;
            for (const Line& l : voices[v].lines) {
                const Sample& s = samples.at(l.sample);
                for (int half = 0; half < s.channels; ++half, ++slot) {
                    std::string key = s.path + (s.channels == 2 ? (half ? "_r" : "_l") : "");
                    std::string stem = Lower(FileStem(s.path)) + (s.channels == 2 ? (half ? "_r" : "_l") : "");
                    if (!nameOfPath.count(key)) {
                        std::string name = stem + ".wav";
                        for (int n = 2; names.count(name); ++n)
                            name = stem + "-" + std::to_string(n) + ".wav";
                        names.insert(name);
                        nameOfPath[key] = name;
                    }
                    ExpectedSlot e{static_cast<int>(v),
                                   slot,
                                   nameOfPath[key],
                                   Channel(s, half),
                                   s.rate,
                                   s.bits,
                                   l.volume,
                                   l.velLow,
                                   l.velHigh,
                                   l.rootKey,
                                   l.pitchFraction,
                                   l.period};
                    if (half == 1) {
                        // The right half of a stereo line keeps the defaults
                        // of an unused slot.
                        e.volume = 100;
                        e.velLow = 0;
                        e.velHigh = 127;
                        e.rootKey = e.pitchFraction = e.period = 0;
                    }
                    out.push_back(e);
                }
            }
        }
        return out;
    }

private:
    void Add(const std::string& id, const std::string& path, uint16_t bits, uint16_t channels, uint32_t rate,
             size_t frames)
    {
        Sample s{path, bits, channels, rate, frames, static_cast<uint32_t>(samples.size() + 11), {}};
        s.data = PatternBytes(frames * channels * bits / 8, s.seed);
        WavSpec wavShape;
        wavShape.bits = bits;
        wavShape.channels = channels;
        wavShape.sampleRate = rate;
        wavShape.data = s.data;
        WriteFile(path, MakeWav(wavShape));
        samples[id] = s;
    }
};

} // namespace

TEST(RoundTrip, BuildCheckOpenGivesBackTheKit)
{
    container_fixture::InstallExampleFlash();
    std::string folder = ScratchFolder();
    Kit kit(folder);
    std::string lst = folder + "kit.lst", dat = folder + "Kit.dat";
    WriteTextFile(lst, kit.list);

    ASSERT_EQ(makeuservoice(dat.c_str(), lst.c_str()), 1) << MessageLog();
    ASSERT_EQ(makeUserVoiceCheckDatFile(dat.c_str()), 1) << MessageLog();
    makeUserVoiceInit();
    ASSERT_EQ(makeUserVoiceOpenDatFile(dat.c_str()), 1) << MessageLog();
    EXPECT_TRUE(Messages().empty()) << MessageLog();

    std::vector<ExpectedSlot> expected = kit.Expected();
    EXPECT_EQ(makeUserVoiceGetTotalVoiceNo(), static_cast<int>(kit.voices.size()));
    EXPECT_EQ(makeUserVoiceGetTotalSampleNo(), static_cast<int>(expected.size()));
    for (size_t v = 0; v < kit.voices.size(); ++v) {
        char name[33] = {};
        GetMakeUserVoiceName(static_cast<int>(v), name);
        EXPECT_EQ(std::string(name), kit.voices[v].name);
    }

    const std::string samples = AppFolder() + "Samples/";
    std::set<std::string> checkedFiles;
    for (const ExpectedSlot& e : expected) {
        SCOPED_TRACE("voice " + std::to_string(e.voice) + " slot " + std::to_string(e.slot) + " " + e.fileName);
        char path[256] = {};
        GetMakeUserVoicePath(e.voice, e.slot, path);
        EXPECT_EQ(std::string(path), samples + e.fileName);
        EXPECT_EQ(GetMakeUserVoiceVolume(e.voice, e.slot), static_cast<int>(e.volume));
        EXPECT_EQ(GetMakeUserVoiceVelLow(e.voice, e.slot), static_cast<int>(e.velLow));
        EXPECT_EQ(GetMakeUserVoiceVelHi(e.voice, e.slot), static_cast<int>(e.velHigh));

        // A shared file carries the values of the first voice that plays it.
        if (!checkedFiles.insert(e.fileName).second)
            continue;
        WaveFields w = ReadWaveFields(path);
        ASSERT_TRUE(w.ok);
        EXPECT_TRUE(w.data == e.data) << "data chunk differs from the input";
        EXPECT_EQ(w.rate, e.rate);
        EXPECT_EQ(w.bits, e.bits);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.unity, e.rootKey);
        EXPECT_EQ(w.period, e.period);
        EXPECT_EQ(w.fraction, e.pitchFraction);

        EXPECT_EQ(Sox("-r", path), std::to_string(e.rate));
        EXPECT_EQ(Sox("-b", path), std::to_string(e.bits));
        EXPECT_EQ(Sox("-c", path), "1");
        EXPECT_EQ(Sox("-s", path), std::to_string(e.data.size() / (e.bits / 8)));
    }
    // The 8-bit samples were laid out as planned: three under a partner (HL
    // selector 1), three in the high bytes (2). The instrument files keep the
    // bank's parameter blocks, with the start address and its selector.
    std::map<int, int> selectors;
    for (const std::string& ins : platform::listFilesWithExtension(samples, "a2i")) {
        std::vector<uint8_t> f = ReadFile(ins);
        ASSERT_GE(f.size(), 140u);
        size_t n = LoadU16(&f[138]), table = 144 + 150 * n;
        for (size_t k = 0; k < n; ++k) {
            size_t block = table + 2 * size_t{LoadU16(&f[table + 6 * k + 4])};
            ASSERT_LE(block + 8, f.size());
            ++selectors[(LoadU16(&f[block + 6]) / 4) & 3];
        }
    }
    EXPECT_EQ(selectors, (std::map<int, int>{{0, 6}, {1, 3}, {2, 3}}));
    // Only the renamed WAV files and the instrument files are left.
    std::vector<std::string> waves = platform::listFilesWithExtension(samples, "wav");
    EXPECT_EQ(waves.size(), checkedFiles.size());
    EXPECT_FALSE(FileExists(AppFolder() + "Error.txt"));
}

// The command-line host over the same kit: build, check, then open with the
// table as JSON.
TEST(RoundTrip, CommandLine)
{
    std::string app = ScratchFolder() + "app/";
    RunCommand("mkdir -p '" + app + "Flash' && cp '" + std::string(VOXBANK_SOURCE_DIR) + "/examples/app/Flash/'* '" +
               app + "Flash/'");
    Kit kit(ScratchFolder());
    std::string lst = ScratchFolder() + "kit.lst", dat = ScratchFolder() + "kit.dat";
    WriteTextFile(lst, kit.list);
    std::string cli = std::string("'") + VOXBANK_CLI_PATH + "' --app-folder '" + app + "' ";
    std::string out;
    ASSERT_EQ(RunCommand(cli + "build '" + dat + "' '" + lst + "'", &out), 0) << out;
    ASSERT_EQ(RunCommand(cli + "check '" + dat + "'", &out), 0) << out;
    ASSERT_EQ(RunCommand(cli + "open --json '" + dat + "'", &out), 0) << out;
    EXPECT_NE(out.find("\"voiceCount\": 9,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"sampleCount\": 12,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"path\": \"" + app + "Samples/tom-2.wav\""), std::string::npos) << out;
    EXPECT_TRUE(FileExists(app + "Samples/tom-2.wav"));
}
