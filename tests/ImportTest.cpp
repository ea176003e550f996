// Kits as other programs keep them, imported: Hydrogen kits and SFZ files of
// generated samples in the forms people have (24-bit, float, FLAC,
// extensible WAV, 48 and 96 kHz, five layers, stereo, a missing file), what
// each becomes, and that the result builds, checks and opens.
#include "TestSupport.h"

#include "voxbank.h"
#include "voxbank/kits/Kit.h"
#include "voxbank/kits/NamingScheme.h"
#include "voxbank/tools/LayerChoice.h"
#include "voxbank/tools/SampleConverter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <regex>

using namespace testing_support;

namespace {

void Collect(void* user, const char* text) { *static_cast<std::string*>(user) += text; }

struct Audio {
    int format; // SF_FORMAT_... container and subtype
    int channels;
    int rate;
    double amplitude; // of a decaying 440 Hz tone
    int frames = 2000;
};

// Writes audio through the codec library, as another program would have.
void WriteAudio(const std::string& path, const Audio& audio)
{
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // Full-scale floats land exactly on the integer codes.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<double> samples(static_cast<size_t>(audio.frames * audio.channels));
    for (int frame = 0; frame < audio.frames; ++frame)
        for (int c = 0; c < audio.channels; ++c)
            samples[size_t(frame) * size_t(audio.channels) + size_t(c)] =
                audio.amplitude * std::exp(-3.0 * frame / audio.frames) *
                std::sin(2 * M_PI * 440.0 * frame / audio.rate + c);
    EXPECT_EQ(sf_writef_double(file, samples.data(), audio.frames), audio.frames);
    sf_close(file);
}

struct WavFacts {
    int channels = 0, rate = 0, format = 0;
    std::vector<short> words;
};

WavFacts ReadWav(const std::string& path)
{
    WavFacts facts;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return facts;
    facts.channels = info.channels;
    facts.rate = info.samplerate;
    facts.format = info.format;
    facts.words.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, facts.words.data(), info.frames);
    sf_close(file);
    return facts;
}

int PeakOf(const std::vector<short>& words)
{
    int peak = 0;
    for (short word : words)
        peak = std::max(peak, std::abs(static_cast<int>(word)));
    return peak;
}

// A folder with a short path, so that sample paths stay within what a build takes.
struct ShortFolder {
    ShortFolder()
    {
        char pattern[] = "/tmp/imp-XXXXXX";
        if (mkdtemp(pattern))
            path = std::string(pattern) + "/";
    }
    ~ShortFolder() { std::filesystem::remove_all(path); }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;
    std::string path;
};

std::string BundledCli(const std::string& root)
{
    const std::string app = root + "app";
    EXPECT_EQ(RunCommand("cp -r " + Quote(std::string(VOXBANK_SOURCE_DIR) + "/examples/app") + " " + Quote(app)), 0);
    return std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(app) + " ";
}

// The list's section and sample lines.
std::vector<std::string> ListLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t byte : ReadFile(path)) {
        if (byte != '\n') {
            line += static_cast<char>(byte);
            continue;
        }
        if (!line.empty() && line[0] != ';')
            lines.push_back(line);
        line.clear();
    }
    return lines;
}

// Builds, checks and opens a list from the command line; the open's voice table.
std::string BuildCheckOpen(const std::string& cli, const std::string& list, const std::string& dat)
{
    std::string output, table;
    EXPECT_EQ(RunCommand(cli + "build " + Quote(dat) + " " + Quote(list) + " 2>&1", &output), 0) << output;
    EXPECT_EQ(RunCommand(cli + "check " + Quote(dat) + " 2>&1", &output), 0) << output;
    EXPECT_EQ(RunCommand(cli + "open " + Quote(dat) + " 2>&1", &table), 0) << table;
    return table;
}

const char kHydrogenKit[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<drumkit_info>
  <name>Test &amp; Kit</name>
  <instrumentList>
    <instrument>
      <id>0</id><name>Kick</name><volume>0.8</volume>
      <!-- five layers, softest first -->
      <layer><filename>k1.wav</filename><min>0</min><max>0.2</max><gain>1</gain><pitch>0</pitch></layer>
      <layer><filename>k2.wav</filename><min>0.2</min><max>0.4</max><gain>1</gain><pitch>0</pitch></layer>
      <layer><filename>k3.wav</filename><min>0.4</min><max>0.6</max><gain>1</gain><pitch>0</pitch></layer>
      <layer><filename>k4.wav</filename><min>0.6</min><max>0.8</max><gain>1</gain><pitch>0</pitch></layer>
      <layer><filename>k5.wav</filename><min>0.8</min><max>1</max><gain>1</gain><pitch>0</pitch></layer>
    </instrument>
    <instrument>
      <id>1</id><name>Snare</name><volume>1</volume>
      <instrumentComponent>
        <layer><filename>snare.wav</filename><min>0</min><max>1</max><gain>0.5</gain><pitch>-2</pitch></layer>
      </instrumentComponent>
    </instrument>
    <instrument>
      <id>2</id><name>Hat</name><volume>1</volume><gain>1.5</gain>
      <layer><filename>hat.flac</filename><min>0</min><max>1</max><gain>2</gain></layer>
    </instrument>
    <instrument>
      <id>3</id><name>Tom/Low</name><volume>1</volume>
      <layer><filename>tom.wav</filename><min>0</min><max>1</max><gain>1</gain></layer>
    </instrument>
    <instrument>
      <id>4</id><name>Ghost</name><volume>1</volume>
      <layer><filename>ghost.wav</filename><min>0</min><max>1</max><gain>1</gain></layer>
    </instrument>
    <instrument><id>5</id><name></name><volume>1</volume></instrument>
  </instrumentList>
</drumkit_info>
)";

// Every kind of file a Hydrogen kit holds becomes a 16-bit mono WAV at a rate
// the instrument plays, with the kit's loudness in volumes and samples, two
// of five layers kept, the missing file named, and the list builds and opens.
TEST(Import, HydrogenKitOfEveryFormBuildsChecksAndOpens)
{
    ShortFolder root;
    const std::string kit = root.path + "kit/";
    std::filesystem::create_directories(kit);
    for (int layer = 1; layer <= 5; ++layer)
        WriteAudio(kit + "k" + std::to_string(layer) + ".wav",
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, 0.1 * layer});
    WriteAudio(kit + "snare.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 96000, 0.7, 4000});
    WriteAudio(kit + "hat.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.9});
    WriteAudio(kit + "tom.wav", {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1, 44100, 0.5});
    WriteTextFile(kit + "drumkit.xml", kHydrogenKit);

    const std::string out = root.path + "out";
    ClearMessages();
    std::string report;
    ASSERT_EQ(voxbankImportKit(kit.c_str(), out.c_str(), 0, 0, 1, Collect, &report), 1) << MessageLog() << report;
    const std::string list = out + "/Test_Kit.lst";
    const std::vector<std::string> expected = {
        "[Kick]",
        "1=16,48000,1,80,0,63,60,0,20833,4000," + out + "/Kick-soft.wav",
        "2=16,48000,1,80,64,127,60,0,20833,4000," + out + "/Kick-hard.wav",
        "[Snare]",
        "1=16,48000,1,50,0,127,62,0,20833,4000," + out + "/Snare.wav",
        "[Hat]",
        "1=16,44100,1,127,0,127,60,0,22675,4000," + out + "/Hat.wav",
        "[Tom_Low]",
        "1=16,44100,1,100,0,127,60,0,22675,4000," + out + "/Tom_Low.wav",
    };
    EXPECT_EQ(ListLines(list), expected);

    // Of five layers, those that sound at velocity 32 and 96.
    EXPECT_NE(report.find("\"source\": \"" + kit + "k2.wav\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"source\": \"" + kit + "k4.wav\""), std::string::npos) << report;
    for (const char* aside : {"k1.wav", "k3.wav", "k5.wav"})
        EXPECT_NE(report.find("{\"path\": \"" + kit + aside + "\", \"reason\": \"Kick: velocities"), std::string::npos)
            << aside << "\n"
            << report;
    // The 24-bit layers are dithered to 16 bits and keep their loudness order.
    const WavFacts soft = ReadWav(out + "/Kick-soft.wav"), hard = ReadWav(out + "/Kick-hard.wav");
    EXPECT_EQ(soft.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(static_cast<double>(PeakOf(hard.words)) / PeakOf(soft.words), 2.0, 0.01);
    // Stereo float at 96 kHz: mixed down, resampled to 48 kHz.
    const WavFacts snare = ReadWav(out + "/Snare.wav");
    EXPECT_EQ(snare.channels, 1);
    EXPECT_EQ(snare.rate, 48000);
    EXPECT_NEAR(static_cast<double>(snare.words.size()), 2000, 2);
    EXPECT_NE(report.find("mixed down to mono; resampled to 48000 Hz"), std::string::npos) << report;
    // The hat asks for 300 %: volume 127 and the rest in the sample, as far
    // as its peak of 0.9 allows, without clipping; the report says what is missing.
    const int hatPeak = PeakOf(ReadWav(out + "/Hat.wav").words);
    EXPECT_GT(hatPeak, 32500);
    EXPECT_LE(hatPeak, 32767);
    EXPECT_TRUE(
        std::regex_search(report, std::regex("hat\\.flac: [0-9.]+ dB quieter than the kit asks; louder would clip")))
        << report;
    // 16-bit extensible WAV at its own rate and gain: the same words.
    SF_INFO info{};
    SNDFILE* source = sf_open((kit + "tom.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(source, nullptr);
    std::vector<short> original(static_cast<size_t>(info.frames));
    sf_readf_short(source, original.data(), info.frames);
    sf_close(source);
    EXPECT_EQ(ReadWav(out + "/Tom_Low.wav").words, original);
    EXPECT_NE(report.find("16-bit exact"), std::string::npos);
    // The missing file is named, in the report and on the message sink.
    EXPECT_NE(MessageLog().find(kit + "ghost.wav"), std::string::npos) << MessageLog();
    EXPECT_NE(report.find("\"path\": \"" + kit + "ghost.wav\""), std::string::npos) << report;

    const std::string table = BuildCheckOpen(BundledCli(root.path), list, root.path + "kit.dat");
    EXPECT_NE(table.find("4 voices, 5 samples"), std::string::npos) << table;
    EXPECT_NE(table.find("kick-soft.wav (volume 80, velocity 0-63)"), std::string::npos) << table;
}

// SFZ: control, global, group and region opcodes inherit; #define and
// #include expand; keys, velocities, volume, amplitude, tune and transpose
// land in the list; loops and unknown opcodes are reported once.
TEST(Import, SfzInheritanceDefinesAndIncludes)
{
    ShortFolder root;
    const std::string kit = root.path + "sfz/";
    std::filesystem::create_directories(kit + "samples");
    WriteAudio(kit + "samples/kick soft.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3});
    WriteAudio(kit + "samples/kick hard.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.6});
    WriteAudio(kit + "samples/snare.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, 0.5});
    WriteTextFile(kit + "kit.sfz", "// a drum kit\n"
                                   "<control> default_path=samples/\n"
                                   "#define $KICK 36\n"
                                   "<global> volume=-6 /* half as loud */\n"
                                   "<group> key=$KICK\n"
                                   "<region> sample=kick soft.wav lovel=0 hivel=63\n"
                                   "<region> sample=kick hard.wav lovel=64 hivel=127 amplitude=50\n"
                                   "#include \"snare.sfz\"\n");
    WriteTextFile(kit + "snare.sfz", "<group> key=38 pitch_keycenter=40 transpose=2 tune=30 fil_type=lpf_2p\n"
                                     "<region> sample=snare.flac loop_mode=loop_continuous loop_start=10 loop_end=900\n"
                                     "<region> sample=missing.wav key=39 fil_type=hpf_2p\n");
    const std::string out = root.path + "out";
    std::string report;
    ClearMessages();
    ASSERT_EQ(voxbankImportKit((kit + "kit.sfz").c_str(), out.c_str(), 0, 0, 1, Collect, &report), 1)
        << MessageLog() << report;
    const std::vector<std::string> expected = {
        "[kick soft]",
        "1=16,44100,1,50,0,63,36,0,22675,4000," + out + "/kick_soft-soft.wav",
        "2=16,44100,1,25,64,127,36,0,22675,4000," + out + "/kick_soft-hard.wav",
        "[snare]",
        "1=16,48000,1,50,0,127,38,0,20833,4000," + out + "/snare.wav",
    };
    EXPECT_EQ(ListLines(out + "/kit.lst"), expected);
    EXPECT_NE(report.find("\"unknownOpcodes\": [\n    {\"name\": \"fil_type\", \"count\": 2}"), std::string::npos)
        << report;
    EXPECT_NE(report.find("snare.flac: its loop is not carried"), std::string::npos) << report;
    EXPECT_NE(report.find("snare.flac: a detune of 30 cents is not carried"), std::string::npos) << report;
    EXPECT_NE(MessageLog().find(kit + "samples/missing.wav"), std::string::npos) << MessageLog();
    const std::string table = BuildCheckOpen(BundledCli(root.path), out + "/kit.lst", root.path + "sfz.dat");
    EXPECT_NE(table.find("2 voices, 3 samples"), std::string::npos) << table;
}

// An import writes over nothing it did not write itself unless --force; a
// refused import leaves the folder as it was, and names the file in the way.
TEST(Import, ExistingFilesStayUnlessForced)
{
    ShortFolder root;
    const std::string kit = root.path + "kit/";
    std::filesystem::create_directories(kit);
    WriteAudio(kit + "snare_1.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.3});
    WriteAudio(kit + "snare_2.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.6});
    const std::string out = root.path + "out/";
    std::filesystem::create_directories(out);
    WriteTextFile(out + "snare-hard.wav", "someone else's");
    const std::string cli = BundledCli(root.path);
    std::string output;
    EXPECT_EQ(RunCommand(cli + "import " + Quote(kit) + " " + Quote(out) + " 2>&1", &output), 1) << output;
    EXPECT_NE(output.find("this run did not write it: " + out + "snare-hard.wav"), std::string::npos) << output;
    EXPECT_NE(output.find("--force replaces it"), std::string::npos) << output;
    EXPECT_EQ(ListFolder(out), std::vector<std::string>{"snare-hard.wav"});
    const std::vector<uint8_t> theirs = ReadFile(out + "snare-hard.wav");
    EXPECT_EQ(std::string(theirs.begin(), theirs.end()), "someone else's");

    ASSERT_EQ(RunCommand(cli + "import --force " + Quote(kit) + " " + Quote(out) + " 2>&1", &output), 0) << output;
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"kit.lst", "snare-hard.wav", "snare-soft.wav"}));
    const std::vector<uint8_t> list = ReadFile(out + "kit.lst");
    // A second run finds its own earlier files and leaves them alone.
    EXPECT_EQ(RunCommand(cli + "import " + Quote(kit) + " " + Quote(out) + " 2>&1", &output), 1) << output;
    EXPECT_EQ(ReadFile(out + "kit.lst"), list);
    EXPECT_EQ(ListFolder(out).size(), 3u);
}

// Conversion to 16 bits: exact where the source has 16 bits or fewer at its
// own rate and gain; plain rounding with --no-dither; TPDF dither (at most
// one step from rounding, and not the same) otherwise.
TEST(Import, SixteenBitsExactRoundedOrDithered)
{
    const std::string folder = ScratchFolder();
    WriteAudio(folder + "plain.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.8});
    WriteAudio(folder + "deep.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 0.8});
    SF_INFO info{};
    SNDFILE* file = sf_open((folder + "deep.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<int> deep(static_cast<size_t>(info.frames));
    sf_readf_int(file, deep.data(), info.frames);
    sf_close(file);
    std::vector<short> rounded;
    for (int word : deep)
        rounded.push_back(static_cast<short>(std::lround(word / 65536.0)));

    struct Case {
        const char* source;
        bool dither;
        bool sameAsRounded;
    };
    const Case cases[] = {{"plain.wav", true, false}, {"deep.wav", false, true}, {"deep.wav", true, false}};
    int n = 0;
    for (const Case& c : cases) {
        ConvertOptions options;
        options.dither = c.dither;
        ConvertedSample result;
        std::string error;
        const std::string target = folder + "out" + std::to_string(n++) + ".wav";
        ASSERT_TRUE(ConvertSample(folder + c.source, target, options, 1.0, result, error)) << error;
        const std::vector<short> words = ReadWav(target).words;
        if (std::string(c.source) == "plain.wav") {
            EXPECT_EQ(words, ReadWav(folder + "plain.wav").words);
            EXPECT_FALSE(result.dithered);
            continue;
        }
        ASSERT_EQ(words.size(), rounded.size());
        EXPECT_EQ(words == rounded, c.sameAsRounded) << c.source << " dither " << c.dither;
        for (size_t i = 0; i < words.size(); ++i)
            ASSERT_LE(std::abs(words[i] - rounded[i]), 1) << i;
        EXPECT_EQ(result.dithered, c.dither);
    }
    // A target that exists is not written over.
    ConvertedSample result;
    std::string error;
    EXPECT_FALSE(ConvertSample(folder + "plain.wav", folder + "out0.wav", ConvertOptions{}, 1.0, result, error));
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
}

// How real kits name layers and takes, and which two of them a voice keeps.
TEST(Import, LayerNamesAndTheTwoLayersKept)
{
    struct Name {
        const char* title;
        const char* base;
        int rank;
        int take;
    };
    const Name names[] = {
        {"BongoHi-Softest", "BongoHi", 10, 0},
        {"BongoHi-Med", "BongoHi", 50, 0},
        {"Cowbell-Hardest", "Cowbell", 90, 0},
        {"snare_pp", "snare", 20, 0},
        {"snare_ff", "snare", 80, 0},
        {"tom v3", "tom", 3, 0},
        {"bd_05", "bd", 5, 0},
        {"AgogoHigh-0", "AgogoHigh", 0, 0},
        {"clap-soft", "clap", 30, 0},
        {"hat_vel100", "hat", 100, 0},
        {"ride-soft2", "ride", 30, 1},
        {"crash RR2", "crash", -1, 1},
        {"kick_hard_rr3", "kick", 70, 2},
        {"VP Kick 1", "VP Kick 1", -1, 0},
        {"Djembe1 Bass", "Djembe1 Bass", -1, 0},
        {"tom-C3", "tom-C3", -1, 0},
    };
    for (const Name& name : names) {
        const kits::LayerName parsed = kits::ParseLayerName(name.title);
        EXPECT_EQ(parsed.base, name.base) << name.title;
        EXPECT_EQ(parsed.rank, name.rank) << name.title;
        EXPECT_EQ(parsed.take, name.take) << name.title;
    }

    // Five named layers in a folder, a plain file beside a hard one, and two
    // takes of one layer.
    const std::vector<kits::Instrument> sounds = kits::GroupAudioFiles(
        {"/k/Bongo-Hard.wav", "/k/Bongo-Hardest.wav", "/k/Bongo-Med.wav", "/k/Bongo-Soft.wav", "/k/Bongo-Softest.wav",
         "/k/clap.wav", "/k/clap_hard.wav", "/k/hat_rr1.wav", "/k/hat_rr2.wav", "/k/solo_01.wav"});
    ASSERT_EQ(sounds.size(), 4u);
    struct Kept {
        const char* name;
        std::vector<std::string> chosen;
        size_t setAside;
    };
    const Kept kept[] = {
        {"Bongo", {"/k/Bongo-Soft.wav", "/k/Bongo-Hard.wav"}, 3},
        {"clap", {"/k/clap.wav", "/k/clap_hard.wav"}, 0},
        {"hat", {"/k/hat_rr1.wav"}, 1},
        {"solo_01", {"/k/solo_01.wav"}, 0},
    };
    for (size_t i = 0; i < sounds.size(); ++i) {
        EXPECT_EQ(sounds[i].name, kept[i].name);
        const LayerChoice choice = ChooseLayers(sounds[i]);
        std::vector<std::string> chosen;
        for (const kits::Layer& layer : choice.chosen)
            chosen.push_back(layer.path);
        EXPECT_EQ(chosen, kept[i].chosen) << kept[i].name;
        EXPECT_EQ(choice.setAside.size(), kept[i].setAside) << kept[i].name;
        if (choice.chosen.size() == 2) {
            EXPECT_EQ(RangeText(choice.chosen[0]), "0-63");
            EXPECT_EQ(RangeText(choice.chosen[1]), "64-127");
        }
    }
}

// A real kit of Hydrogen's drum kit package, imported as a user would, builds,
// checks and opens.
TEST(Import, RealHydrogenKitBuildsChecksAndOpens)
{
    const std::string kit = "/usr/share/hydrogen/data/drumkits/Millo_MultiLayered3";
    if (!std::filesystem::exists(kit + "/drumkit.xml"))
        GTEST_SKIP() << "hydrogen-drumkits is not installed (scripts/setup.sh installs it)";
    ShortFolder root;
    const std::string cli = BundledCli(root.path);
    std::string output;
    ASSERT_EQ(RunCommand(cli + "import " + Quote(kit) + " " + Quote(root.path + "millo") + " 2>&1", &output), 0)
        << output;
    EXPECT_NE(output.find("13 voices, 24 samples from 13 instruments"), std::string::npos) << output;
    const std::string table = BuildCheckOpen(cli, root.path + "millo/Millo_MultiLayered3.lst", root.path + "millo.dat");
    EXPECT_NE(table.find("13 voices, 24 samples"), std::string::npos) << table;
    EXPECT_NE(table.find("Kick"), std::string::npos) << table;
}

// --fit makes a kit fit the flash the configure file describes: silent
// tails first, then half rates for the longest samples, then soft layers;
// each step is reported, the list builds, and a kit that cannot fit leaves
// nothing behind.
TEST(Import, FitTrimsTailsLowersRatesAndDropsLayers)
{
    ShortFolder root;
    const std::string kit = root.path + "kit/";
    std::filesystem::create_directories(kit);
    // A tone, then as long a silence.
    auto toneThenSilence = [](const std::string& path, int frames) {
        WriteAudio(path, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.5, frames});
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_RDWR, &info);
        ASSERT_NE(file, nullptr);
        sf_seek(file, 0, SEEK_END);
        const std::vector<short> silence(static_cast<size_t>(frames), 0);
        sf_writef_short(file, silence.data(), frames);
        sf_close(file);
    };
    toneThenSilence(kit + "a_soft.wav", 20000);
    toneThenSilence(kit + "a_hard.wav", 20000);
    WriteAudio(kit + "b.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.5, 40000});
    const std::string app = root.path + "app";
    ASSERT_EQ(RunCommand("cp -r " + Quote(std::string(VOXBANK_SOURCE_DIR) + "/examples/app") + " " + Quote(app)), 0);
    const std::string cli = std::string(VOXBANK_CLI_PATH) + " --app-folder " + Quote(app) + " ";
    // The bank starts 16512 KB into the flash: room for SizeKB less that.
    struct Case {
        int roomKB;
        int status;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {70,
         0,
         {"trimmed silent tails", "lowered b.wav from 44100 to 22050 Hz", "lowered a-soft.wav", "lowered a-hard.wav",
          "dropped the soft layer of a", "fits: "}},
        {1, 1, {"trimmed silent tails"}},
    };
    for (const Case& c : cases) {
        const std::string chip = app + "/Flash/Chip256.ini";
        std::vector<uint8_t> ini = ReadFile(chip);
        std::string text(ini.begin(), ini.end());
        const size_t at = text.find("SizeKB=");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find_first_of("\r\n", at) - at, "SizeKB=" + std::to_string(16512 + c.roomKB));
        WriteTextFile(chip, text);
        const std::string out = root.path + "out" + std::to_string(c.roomKB);
        std::string output;
        EXPECT_EQ(RunCommand(cli + "import --json --fit " + Quote(kit) + " " + Quote(out) + " 2>/dev/null", &output),
                  c.status)
            << output;
        size_t from = output.find("\"fit\": [");
        ASSERT_NE(from, std::string::npos) << output;
        for (const std::string& step : c.steps) {
            const size_t found = output.find("\"" + step, from);
            EXPECT_NE(found, std::string::npos) << step << "\n" << output.substr(output.find("\"fit\""));
            from = found == std::string::npos ? from : found;
        }
        if (c.status != 0) {
            EXPECT_NE(output.find("--fit cannot make the kit fit the sample memory (Chip256.ini)"), std::string::npos)
                << output;
            EXPECT_TRUE(ListFolder(out).empty());
            continue;
        }
        // The trimmed tail ends in a fade, and the kit builds under the same rule.
        const WavFacts soft = ReadWav(out + "/a-hard.wav");
        ASSERT_GT(soft.words.size(), 100u);
        EXPECT_LT(soft.words.size(), 10100u);
        EXPECT_EQ(soft.words.back(), 0);
        EXPECT_EQ(RunCommand(cli + "build " + Quote(root.path + "fit.dat") + " " + Quote(out + "/kit.lst") + " 2>&1",
                             &output),
                  0)
            << output;
        EXPECT_NE(output.find("2 voices, 2 samples"), std::string::npos) << output;
    }
}

// new-list takes any audio file the import takes: a folder of FLAC, AIFF and
// 24-bit files with five named layers per sound gets one voice per sound,
// the files the build takes listed where they are, the others converted
// beside the list; and the list builds.
TEST(NewListAudio, AnyAudioFileAndTheNamesOfRealKits)
{
    ShortFolder root;
    const std::string kit = root.path + "kit/";
    std::filesystem::create_directories(kit);
    for (const char* layer : {"Softest", "Soft", "Med", "Hard", "Hardest"})
        WriteAudio(kit + "Bongo-" + layer + ".flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 44100, 0.5});
    for (int layer = 1; layer <= 5; ++layer)
        WriteAudio(kit + "kick_0" + std::to_string(layer) + ".wav",
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1 * layer});
    WriteAudio(kit + "hat.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 0.5});
    WriteAudio(kit + "pad.aiff", {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 96000, 0.5, 4000});
    WriteAudio(kit + "ride-soft.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.3});
    WriteAudio(kit + "ride-hard.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.6});
    // One layer the build takes, one it does not: both go into one folder.
    WriteAudio(kit + "snare-soft.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.3});
    WriteAudio(kit + "snare-hard.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 0.6});
    const std::string list = root.path + "kit.lst";
    const std::string wav = root.path + "kit-wav/";
    const std::string cli = BundledCli(root.path);
    std::string output;
    ASSERT_EQ(RunCommand(cli + "new-list " + Quote(kit) + " --out " + Quote(list) + " 2>&1", &output), 0) << output;
    const std::vector<std::string> expected = {
        "[Bongo]",
        "1=16,44100,1,100,0,63,60,0,22675,4000," + wav + "Bongo-soft.wav",
        "2=16,44100,1,100,64,127,60,0,22675,4000," + wav + "Bongo-hard.wav",
        "[hat]",
        "1=16,44100,1,100,0,127,60,0,22675,4000," + wav + "hat.wav",
        "[kick]",
        "1=16,44100,1,100,0,63,60,0,22675,4000," + kit + "kick_02.wav",
        "2=16,44100,1,100,64,127,60,0,22675,4000," + kit + "kick_04.wav",
        "[pad]",
        "1=16,48000,2,100,0,127,60,0,20833,8000," + wav + "pad.wav",
        "[ride]",
        "1=16,44100,1,100,0,63,60,0,22675,4000," + wav + "ride-soft.wav",
        "2=16,44100,1,100,64,127,60,0,22675,4000," + wav + "ride-hard.wav",
        "[snare]",
        "1=16,44100,1,100,0,63,60,0,22675,4000," + wav + "snare-soft.wav",
        "2=16,44100,1,100,64,127,60,0,22675,4000," + wav + "snare-hard.wav",
    };
    EXPECT_EQ(ListLines(list), expected);
    EXPECT_NE(output.find("6 layers set aside"), std::string::npos) << output;
    // The Bongo layers kept are Soft and Hard.
    ASSERT_EQ(RunCommand(cli + "-v new-list --json --force " + Quote(kit) + " --out " + Quote(list), &output), 0);
    EXPECT_NE(output.find("\"source\": \"" + kit + "Bongo-Soft.flac\""), std::string::npos) << output;
    EXPECT_NE(output.find("\"source\": \"" + kit + "Bongo-Hard.flac\""), std::string::npos) << output;
    const std::string table = BuildCheckOpen(cli, list, root.path + "kit.dat");
    EXPECT_NE(table.find("6 voices, 11 samples"), std::string::npos) << table;

    // A build of a 24-bit file says in a second line what takes it.
    WriteAudio(root.path + "deep.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 0.5});
    WriteTextFile(root.path + "deep.lst", "[deep]\n1=16,44100,1,100,0,127,60,0,22675,0," + root.path + "deep.wav\n");
    EXPECT_EQ(RunCommand(cli + "build " + Quote(root.path + "deep.dat") + " " + Quote(root.path + "deep.lst") + " 2>&1",
                         &output),
              1);
    EXPECT_NE(output.find("The bits per sample must be 8 or 16: " + root.path +
                          "deep.wav\n  voxbank import, or "
                          "new-list, converts such a file"),
              std::string::npos)
        << output;
}

// new-list replaces no list and no converted sample it did not write in the
// same call unless --force; a refusal writes nothing.
TEST(NewListAudio, ExistingFilesStayUnlessForced)
{
    ShortFolder root;
    const std::string kit = root.path + "kit/";
    std::filesystem::create_directories(kit);
    WriteAudio(kit + "tom.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.5});
    const std::string list = root.path + "kit.lst";
    WriteTextFile(list, "; edited by hand\n");
    const std::string cli = BundledCli(root.path);
    std::string output;
    EXPECT_EQ(RunCommand(cli + "new-list " + Quote(kit) + " --out " + Quote(list) + " 2>&1", &output), 1) << output;
    EXPECT_NE(output.find("the file exists and new-list did not write it: " + list), std::string::npos) << output;
    const std::vector<uint8_t> edited = ReadFile(list);
    EXPECT_EQ(std::string(edited.begin(), edited.end()), "; edited by hand\n");
    EXPECT_FALSE(FileExists(root.path + "kit-wav"));
    EXPECT_EQ(RunCommand(cli + "new-list --force " + Quote(kit) + " --out " + Quote(list) + " 2>&1", &output), 0)
        << output;
    EXPECT_EQ(ListLines(list).size(), 2u);
    // A converted sample another run left is not written over either.
    std::filesystem::remove(list);
    EXPECT_EQ(RunCommand(cli + "new-list " + Quote(kit) + " --out " + Quote(list) + " 2>&1", &output), 1) << output;
    EXPECT_NE(output.find("new-list did not write it: " + root.path + "kit-wav/tom.wav"), std::string::npos) << output;
    EXPECT_FALSE(FileExists(list));
}

// Names a list line cannot hold and read back (line breaks, a backslash that
// reads as a separator) are left out with a warning that names them, and so is
// every file past the 528th voice; the list that is written builds.
TEST(NewListAudio, WhatAListCannotHoldIsNamedAndLeftOut)
{
    ShortFolder root;
    const std::string kit = root.path + "kit/";
    std::filesystem::create_directories(kit);
    const std::vector<std::string> awkward = {"line\nfeed.wav", "carriage\rreturn.wav", "back\\slash.wav"};
    for (const std::string& name : awkward)
        WriteAudio(kit + name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.5, 50});
    for (int n = 0; n < 530; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "v%03d.wav", n);
        WriteAudio(kit + name, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.5, 20});
    }
    const std::string list = root.path + "kit.lst";
    ClearMessages();
    std::string report;
    ASSERT_EQ(voxbankNewVoiceList(kit.c_str(), list.c_str(), 1, Collect, &report), 1) << MessageLog();
    const std::string log = MessageLog();
    EXPECT_NE(log.find("a line break in its path would end the list line: " + kit + "line\nfeed.wav"), std::string::npos)
        << log;
    EXPECT_NE(log.find("a line break in its path would end the list line: " + kit + "carriage\rreturn.wav"),
              std::string::npos);
    EXPECT_NE(log.find("a backslash in its path reads back as a folder separator: " + kit + "back\\slash.wav"),
              std::string::npos);
    for (const char* late : {"v528.wav", "v529.wav"})
        EXPECT_NE(log.find("a voice list holds at most 528 voices: " + kit + late), std::string::npos) << late;
    EXPECT_EQ(log.find("v527.wav"), std::string::npos);
    EXPECT_NE(report.find("\"skippedCount\": 5,"), std::string::npos) << report.substr(0, 400);
    std::string output;
    EXPECT_EQ(RunCommand(BundledCli(root.path) + "build " + Quote(root.path + "kit.dat") + " " + Quote(list) + " 2>&1",
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("528 voices"), std::string::npos) << output;
}

} // namespace
