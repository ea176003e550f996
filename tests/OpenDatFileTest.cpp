#include "BankFixture.h"
#include "OpenerSteps.h"
#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/reader/DataFileOpener.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <unistd.h>

using namespace testing_support;
using bank_fixture::Bank;
using bank_fixture::OpenerSteps;
using bank_fixture::SampleRecord;
using bank_fixture::VoiceRecord;

namespace {

std::string SamplesFolder() { return AppFolder() + "Samples/"; }

// The bank stores 8-bit samples as signed bytes; a WAV file holds them
// offset by 128.
std::vector<uint8_t> Signed(std::vector<uint8_t> bytes)
{
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(b - 128);
    return bytes;
}

// Data chunk body and the fields the opener rewrites, from a WAV file in the
// decomposer's canonical layout.
struct Wave {
    uint32_t rate = 0, byteRate = 0, period = 0, unity = 0, fraction = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> data;
};

Wave ReadWave(const std::string& path)
{
    std::vector<uint8_t> f = ReadFile(path);
    Wave w;
    if (f.size() < 44)
        return w;
    w.rate = LoadU32(&f[24]);
    w.byteRate = LoadU32(&f[28]);
    w.bits = LoadU16(&f[34]);
    uint32_t size = LoadU32(&f[40]);
    size_t smpl = 44 + size + (size & 1);
    if (f.size() < smpl + 68)
        return w;
    w.data.assign(f.begin() + 44, f.begin() + 44 + size);
    w.period = LoadU32(&f[smpl + 16]);
    w.unity = LoadU32(&f[smpl + 20]);
    w.fraction = LoadU32(&f[smpl + 24]);
    return w;
}

// Two voices on program 94, notes 21 and 22: a stereo pair of 16-bit halves
// and an 8-bit sample.
struct Kit {
    std::vector<uint8_t> left = PatternBytes(400, 1), right = PatternBytes(400, 2), hat = PatternBytes(33, 3);
    std::vector<VoiceRecord> voices = {{"Kick", 94, 21}, {"Hat", 94, 22}};
    std::vector<SampleRecord> samples;
    Bank bank;

    Kit()
    {
        SampleRecord l;
        l.name = "Kick_L";
        l.rate = 22050;
        l.period = 45351;
        l.rootKey = 48;
        l.pitchFraction = 0x40000000;
        l.velLow = 1;
        l.velHigh = 99;
        l.volume = 90;
        SampleRecord r = l;
        r.slot = 1;
        r.name = "Kick_R";
        r.volume = 91;
        SampleRecord h;
        h.voice = 2;
        h.bytesPerSample = 1;
        h.name = "Hat.wav";
        h.rate = 32000;
        h.velLow = 20;
        samples = {l, r, h};

        int a = bank.Add16(left), b = bank.Add16(right), c = bank.Add8(Signed(hat));
        bank_fixture::DrumSet set;
        set.firstNote = 21;
        set.instruments = {{{{a}, {b}}}, {{{c}}}};
        bank.drumSets = {set};
    }

    std::string Write()
    {
        std::string path = ScratchFolder() + "Kit.dat";
        WriteFile(path, bank_fixture::MakeDatFile(voices, samples, bank.Build()));
        return path;
    }
};

} // namespace

TEST(OpenDatFile, FillsTheTableAndLeavesOneWaveFilePerSample)
{
    Kit kit;
    auto opener = std::make_unique<CMakeUserVoice>();
    ASSERT_EQ(opener->OpenDatFile(kit.Write()), 1) << MessageLog();
    EXPECT_TRUE(Messages().empty()) << MessageLog();

    EXPECT_EQ(opener->GetTotalVoiceNo(), 2);
    EXPECT_EQ(opener->GetTotalSampleNo(), 3);
    EXPECT_STREQ(opener->Voice(0)->szVoiceName, "Kick");
    EXPECT_STREQ(opener->Voice(1)->szVoiceName, "Hat");
    // The file name is lower-cased; the folders keep their case.
    EXPECT_EQ(std::string(opener->Slot(0, 0)->szPath), SamplesFolder() + "kick_l.wav");
    EXPECT_EQ(std::string(opener->Slot(0, 1)->szPath), SamplesFolder() + "kick_r.wav");
    EXPECT_EQ(std::string(opener->Slot(1, 0)->szPath), SamplesFolder() + "hat.wav");
    EXPECT_EQ(opener->Slot(1, 1)->szPath[0], 0);
    EXPECT_EQ(opener->Slot(0, 0)->nVolume, 90);
    EXPECT_EQ(opener->Slot(0, 1)->nVolume, 91);
    EXPECT_EQ(opener->Slot(0, 0)->nVelLow, 1);
    EXPECT_EQ(opener->Slot(0, 0)->nVelHi, 99);
    EXPECT_EQ(opener->Slot(1, 0)->nVelLow, 20);
    EXPECT_EQ(opener->Slot(1, 0)->nBits, 8);
    EXPECT_EQ(opener->Slot(0, 0)->nBits, 16);

    EXPECT_EQ(ListFolder(SamplesFolder()),
              (std::vector<std::string>{"D_P94B0_21.a2i", "D_P94B0_22.a2i", "hat.wav", "kick_l.wav", "kick_r.wav"}));
    EXPECT_TRUE(FileExists(AppFolder() + "SoundBank.bin"));
    EXPECT_FALSE(FileExists(AppFolder() + "Error.txt"));

    Wave left = ReadWave(SamplesFolder() + "kick_l.wav");
    EXPECT_EQ(left.data, kit.left);
    EXPECT_EQ(left.rate, 22050u);
    EXPECT_EQ(left.byteRate, 44100u);
    EXPECT_EQ(left.period, 45351u);
    EXPECT_EQ(left.unity, 48u);
    EXPECT_EQ(left.fraction, 0x40000000u);
    EXPECT_EQ(ReadWave(SamplesFolder() + "kick_r.wav").data, kit.right);
    Wave hat = ReadWave(SamplesFolder() + "hat.wav");
    EXPECT_EQ(hat.data, kit.hat);
    EXPECT_EQ(hat.bits, 8);
    EXPECT_EQ(hat.rate, 32000u);
    EXPECT_EQ(hat.byteRate, 32000u);
}

// The samples are built beside the previous Samples/ and swapped in: what
// the instrument files name is the folder they end in, and a second open
// replaces the first one's folder whole.
TEST(OpenDatFile, InstrumentFilesNameTheSamplesFolderTheyEndIn)
{
    Kit kit;
    const std::string dat = kit.Write();
    for (int pass = 0; pass < 2; ++pass) {
        auto opener = std::make_unique<CMakeUserVoice>();
        ASSERT_EQ(opener->OpenDatFile(dat), 1) << MessageLog();
        for (const char* name : {"D_P94B0_21.a2i", "D_P94B0_22.a2i"}) {
            const std::vector<uint8_t> bytes = ReadFile(SamplesFolder() + name);
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_NE(text.find(SamplesFolder()), std::string::npos) << name;
            EXPECT_EQ(text.find(".Samples"), std::string::npos) << name << " names the folder it was built in";
        }
    }
    for (const std::string& entry : ListFolder(AppFolder()))
        EXPECT_NE(entry.rfind(".Samples", 0), 0u) << "left behind: " << entry;
}

TEST(OpenDatFile, SamplesFolderThatIsALinkIsNotWrittenThrough)
{
    Kit kit;
    const std::string elsewhere = ScratchFolder() + "elsewhere";
    ASSERT_TRUE(platform::createFolder(elsewhere));
    WriteTextFile(elsewhere + "/keep.wav", "not ours");
    RunCommand("rm -rf '" + AppFolder() + "Samples'"); // left by an earlier open in this process
    ASSERT_EQ(symlink(elsewhere.c_str(), (AppFolder() + "Samples").c_str()), 0);
    auto opener = std::make_unique<CMakeUserVoice>();
    EXPECT_EQ(opener->OpenDatFile(kit.Write()), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Create the samples folder failed: " + SamplesFolder() + "\n" +
                                                       AppFolder() + "Samples: a link, not a folder of its own"});
    EXPECT_EQ(ListFolder(elsewhere), std::vector<std::string>{"keep.wav"});
    std::remove((AppFolder() + "Samples").c_str()); // the link only, for later opens in this process
}

// Four voices, all with a sample named Kick: A and B share one sample, C and
// D another. Each sample stays one file, the second under a name of its own,
// and every slot names the file its instrument plays.
TEST(OpenDatFile, SameNameForDifferentSamplesKeepsBoth)
{
    Bank bank;
    std::vector<uint8_t> first = PatternBytes(100, 5), second = PatternBytes(120, 6);
    int a = bank.Add16(first), b = bank.Add16(second);
    bank_fixture::DrumSet set;
    set.firstNote = 21;
    set.instruments = {{{{a}}}, {{{a}}}, {{{b}}}, {{{b}}}};
    bank.drumSets = {set};
    std::vector<SampleRecord> samples(4);
    for (int i = 0; i < 4; ++i) {
        samples[static_cast<size_t>(i)].voice = static_cast<uint16_t>(i + 1);
        samples[static_cast<size_t>(i)].name = "Kick";
    }
    std::string path = ScratchFolder() + "same.dat";
    WriteFile(path, bank_fixture::MakeDatFile({{"A", 94, 21}, {"B", 94, 22}, {"C", 94, 23}, {"D", 94, 24}}, samples,
                                              bank.Build()));

    auto opener = std::make_unique<CMakeUserVoice>();
    ASSERT_EQ(opener->OpenDatFile(path), 1) << MessageLog();
    EXPECT_EQ(std::string(opener->Slot(0, 0)->szPath), SamplesFolder() + "kick.wav");
    EXPECT_EQ(std::string(opener->Slot(1, 0)->szPath), SamplesFolder() + "kick.wav");
    EXPECT_EQ(std::string(opener->Slot(2, 0)->szPath), SamplesFolder() + "kick-2.wav");
    EXPECT_EQ(std::string(opener->Slot(3, 0)->szPath), SamplesFolder() + "kick-2.wav");
    EXPECT_EQ(ListFolder(SamplesFolder()).size(), 4u + 2); // four instrument files, two WAV files
    EXPECT_EQ(ReadWave(SamplesFolder() + "kick.wav").data, first);
    EXPECT_EQ(ReadWave(SamplesFolder() + "kick-2.wav").data, second);
}

TEST(OpenDatFile, NewSampleNames)
{
    auto opener = std::make_unique<OpenerSteps>();
    DataFileOpener seventeen(opener->voices, opener->decomposer, {17, 0});
    opener->voices[15].nProgramNo = 94;
    opener->voices[15].nNoteNo = 36;
    std::strcpy(opener->voices[15].Slots[0].szPath, "/app/Samples/kick.wav");
    std::strcpy(opener->voices[15].Slots[1].szPath, "/app/Samples/kick_r.wav");
    opener->voices[16].nProgramNo = 95;
    opener->voices[16].nNoteNo = 61;
    opener->voices[20].nProgramNo = 96; // beyond the voice count
    opener->voices[20].nNoteNo = 36;

    struct Case {
        const char* name;
        std::string result; // "!" = refused with the message
        int voice, slot;
    };
    const Case cases[] = {
        {"D_P94B0_36_C2_0", "kick.wav", 15, 0},
        {"d_p94B0_36_C2_1", "kick_r.wav", 15, 1},
        {"D_P94B7_36_C2_1", "kick_r.wav", 15, 1}, // the bank is not compared
        {"D_P95B0_61_C#4_0", "", 16, 0},          // a matching voice without a sample
        {"D_P94b0_36_C2_0", "!", 0, 0},
        {"P94B0-0_C2_0", "!", 0, 0},
        {"D_P128B0_36_C2_0", "!", 0, 0},
        {"D_P94B0", "!", 0, 0},
        {"D_P94B0_36", "!", 0, 0},
        {"D_P94B0_128_C2_0", "!", 0, 0},
        {"D_P94B0_36_C2", "!", 0, 0},
        {"D_P94B0_36_H2_0", "!", 0, 0},
        {"D_P94B0_36_C2_2", "!", 0, 0},
        {"D_P94B0_36_D2_0", "!", 0, 0},
        {"D_P96B0_36_C2_0", "!", 0, 0},
        // 32-bit conversions: too large saturates, a minus wraps modulo 2^32.
        {"D_P94B0_36_C2_4294967296", "!", 0, 0},
        {"D_P94B0_36_C2_4294967297", "!", 0, 0},
        {"D_P94B0_36_C2_-4294967295", "kick_r.wav", 15, 1},
        {"D_P-4294967202B0_36_C2_0", "kick.wav", 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        int voice = -1, slot = -1;
        std::string result = seventeen.GetNewSampleName(c.name, voice, slot);
        if (c.result == "!") {
            EXPECT_EQ(result, "");
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{std::string("Invalid sample name: ") + c.name});
        } else {
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(voice, c.voice);
            EXPECT_EQ(slot, c.slot);
            EXPECT_TRUE(Messages().empty()) << MessageLog();
        }
    }
}

TEST(OpenDatFile, RestoreWavMakesEightBitDataUnsigned)
{
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t declaredSize; // 0: the real size
        bool flipped;
    };
    const Case cases[] = {
        {"8-bit", 8, 0, true},
        {"16-bit", 16, 0, false},
        {"8-bit, size past the end", 8, 0x7FFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSpec wavShape;
        wavShape.bits = c.bits;
        wavShape.data = {0x00, 0x7F, 0x80, 0xFF, 0x01, 0x02};
        std::vector<uint8_t> wav = MakeWav(wavShape);
        if (c.declaredSize)
            StoreU32(&wav[40], c.declaredSize);
        std::string path = ScratchFolder() + "r.wav";
        WriteFile(path, wav);
        RestoreWav(path);
        std::vector<uint8_t> expected = wav;
        if (c.flipped)
            for (size_t i = 44; i < 50; ++i)
                expected[i] = static_cast<uint8_t>(expected[i] - 128);
        EXPECT_EQ(ReadFile(path), expected);
    }
    std::string shortFile = ScratchFolder() + "short.wav";
    WriteFile(shortFile, std::vector<uint8_t>(34, 8));
    RestoreWav(shortFile);
    EXPECT_EQ(ReadFile(shortFile), std::vector<uint8_t>(34, 8));
    RestoreWav(ScratchFolder() + "missing.wav");
}

TEST(OpenDatFile, ModifyNewSampleInfoRefusesDamagedWaveFiles)
{
    auto opener = std::make_unique<OpenerSteps>();
    SampleSlot& slot = opener->voices[0].Slots[1];
    slot.nSampleRate = 11025;
    slot.dwSamplePeriod = 90703;
    slot.nRootKey = 72;
    slot.dwPitchFraction = 7;

    WavSpec good;
    good.data = PatternBytes(20);
    good.withSmpl = true;
    WavSpec noSmpl;
    noSmpl.data = PatternBytes(20);
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes; // null: no file
        std::string text;                            // empty: accepted
    };
    const Case cases[] = {
        {"missing file", nullptr, "Open the wave file failed: "},
        {"not RIFF", [] { return std::vector<uint8_t>(64, 'x'); }, "It is not a wave format file: "},
        {"no fmt chunk",
         [] {
             std::vector<uint8_t> b;
             ByteWriter(b).bytes("RIFF", 4).u32(4 + 8 + 4).bytes("WAVE", 4).bytes("data", 4).u32(4).u32(0);
             return b;
         },
         "Can't find the fmt chunk: "},
        {"fmt chunk of 8 bytes",
         [] {
             std::vector<uint8_t> b;
             ByteWriter(b).bytes("RIFF", 4).u32(4 + 16).bytes("WAVE", 4).bytes("fmt ", 4).u32(8).u32(1).u32(44100);
             return b;
         },
         "Read format chunk failed: "},
        {"fmt chunk past the end",
         [good] {
             std::vector<uint8_t> b = MakeWav(good);
             StoreU32(&b[16], 0x1000);
             return b;
         },
         "Read format chunk failed: "},
        {"no smpl chunk", [noSmpl] { return MakeWav(noSmpl); }, "Can't find the smpl chunk: "},
        {"good", [good] { return MakeWav(good); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        std::string path = ScratchFolder() + "m.wav";
        std::remove(path.c_str());
        if (c.bytes)
            WriteFile(path, c.bytes());
        int result = opener->opener.ModifyNewSampleInfo(path, 0, 1);
        if (c.text.empty()) {
            EXPECT_EQ(result, 1) << MessageLog();
            std::vector<uint8_t> f = ReadFile(path);
            ASSERT_GE(f.size(), 44u + 36 + 8 + 20);
            EXPECT_EQ(LoadU32(&f[24]), 11025u);
            EXPECT_EQ(LoadU32(&f[28]), 22050u);
            size_t smpl = 44; // MakeWav puts smpl before data
            EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "smpl");
            EXPECT_EQ(LoadU32(&f[smpl + 8]), 90703u);
            EXPECT_EQ(LoadU32(&f[smpl + 12]), 72u);
            EXPECT_EQ(LoadU32(&f[smpl + 16]), 7u);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.text + path});
        }
    }
}

// Damaged voice parameter sections and unmatched banks: each is refused with
// its message and result 0, and nothing lands outside the folder Samples.
TEST(OpenDatFile, DamagedFilesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(Kit&)> change;                 // before the file is made
        std::function<void(std::vector<uint8_t>&)> bytes; // after
        std::string lastText;
        unsigned type = 0x10;
    };
    auto data = [](std::vector<uint8_t>& f, size_t offset) { return &f[256 + offset]; };
    const Case cases[] = {
        {"shorter than the section header", nullptr, [](auto& f) { f.resize(300); },
         "The dat file is too short, file maybe damaged: "},
        {"no voices", nullptr, [&](auto& f) { StoreU16(data(f, 54), 0); }, "No one instrument found.", 0x40},
        {"no samples", nullptr, [&](auto& f) { StoreU16(data(f, 56), 0); }, "No one sample found.", 0x40},
        {"529 voices", nullptr, [&](auto& f) { StoreU16(data(f, 54), 529); },
         "Too many voices in the file, file maybe damaged."},
        {"1057 samples", nullptr, [&](auto& f) { StoreU16(data(f, 56), 1057); },
         "Too many samples in the file, file maybe damaged."},
        {"records past the end", nullptr,
         [&](auto& f) {
             StoreU16(data(f, 54), 528);
             StoreU16(data(f, 56), 1056);
             f.resize(256 + 100000);
         },
         "The voice records run past the end of the file, file maybe damaged."},
        {"configure below the sound bank", nullptr, [&](auto& f) { StoreU32(data(f, 62), 131071); },
         "The configure offset is below the sound bank offset, file maybe damaged."},
        {"sound bank past the end", nullptr, [&](auto& f) { StoreU32(data(f, 62), 0xFFFFFFF0); },
         "The sound bank runs past the end of the file, file maybe damaged."},
        {"sound bank offset past the end", nullptr,
         [&](auto& f) {
             StoreU32(data(f, 58), 0xFFFFFFF0);
             StoreU32(data(f, 62), 0xFFFFFFF8);
         },
         "The sound bank runs past the end of the file, file maybe damaged."},
        {"empty sound bank at the end of the file", nullptr,
         [&](auto& f) {
             StoreU32(data(f, 58), static_cast<uint32_t>(f.size() - 256));
             StoreU32(data(f, 62), static_cast<uint32_t>(f.size() - 256));
         },
         "Pick waves from dat file failed."},
        {"voice numbers out of sequence", [](Kit& k) { k.voices[1].number = 3; }, nullptr,
         "Not continuous voice number, file maybe damaged."},
        {"sample of voice 0", [](Kit& k) { k.samples[2].voice = 0; }, nullptr,
         "Invalid voice number, file maybe damaged."},
        {"sample of voice 529", [](Kit& k) { k.samples[2].voice = 529; }, nullptr,
         "Invalid voice number, file maybe damaged."},
        {"sample of a voice the file does not have", [](Kit& k) { k.samples[2].voice = 3; }, nullptr,
         "Invalid voice number, file maybe damaged."},
        {"slot index 2", [](Kit& k) { k.samples[2].slot = 2; }, nullptr, "Invalid slot index, file maybe damaged."},
        {"slot index 15", [](Kit& k) { k.samples[0].slot = 15; }, nullptr, "Invalid slot index, file maybe damaged."},
        {"name with a slash", [](Kit& k) { k.samples[2].name = "../../escape"; }, nullptr,
         "Invalid sample name in the dat file: ../../escape"},
        {"name with a backslash", [](Kit& k) { k.samples[2].name = "..\\escape"; }, nullptr,
         "Invalid sample name in the dat file: ..\\escape"},
        {"name ..", [](Kit& k) { k.samples[2].name = ".."; }, nullptr, "Invalid sample name in the dat file: .."},
        {"name .", [](Kit& k) { k.samples[2].name = "."; }, nullptr, "Invalid sample name in the dat file: ."},
        {"empty name", [](Kit& k) { k.samples[2].name = ""; }, nullptr, "Invalid sample name in the dat file: "},
        {"name with an escape sequence", [](Kit& k) { k.samples[2].name = "hat\x1b]0;x\x07"; }, nullptr,
         "Invalid sample name in the dat file, it holds a control character: hat\\x1b]0;x\\x07"},
        {"name with a line end", [](Kit& k) { k.samples[2].name = "hat\n.wav"; }, nullptr,
         "Invalid sample name in the dat file, it holds a control character: hat\\x0a.wav"},
        {"name with a delete", [](Kit& k) { k.samples[2].name = "hat\x7f"; }, nullptr,
         "Invalid sample name in the dat file, it holds a control character: hat\\x7f"},
        {"name with a C1 byte",
         [](Kit& k) {
             k.samples[2].name = "hat\x9b"
                                 "2J";
         },
         nullptr, "Invalid sample name in the dat file, it holds a control character: hat\\x9b2J"},
        {"name with a C1 character in UTF-8",
         [](Kit& k) {
             k.samples[2].name = "hat\xc2\x9b"
                                 "2J";
         },
         nullptr, "Invalid sample name in the dat file, it holds a control character: hat\\xc2\\x9b2J"},
        {"damaged sound bank", nullptr, [&](auto& f) { StoreU16(data(f, 131072), 0xFFFF); },
         "Pick waves from dat file failed."},
        {"bank instrument without a voice", [](Kit& k) { k.voices[1].note = 40; }, nullptr,
         "Invalid sample name: D_P94B0_22_Bb0_0"},
        {"voice without an instrument", [](Kit& k) { k.bank.drumSets[0].instruments.pop_back(); }, nullptr,
         "The sample is not in the sound bank: "},
        {"slot beyond its instrument's splits", [](Kit& k) { k.samples[2].slot = 1; }, nullptr,
         "No sample record for this wave file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        Kit kit;
        if (c.change)
            c.change(kit);
        std::string path = ScratchFolder() + "Kit.dat";
        std::vector<uint8_t> file = bank_fixture::MakeDatFile(kit.voices, kit.samples, kit.bank.Build());
        if (c.bytes)
            c.bytes(file);
        WriteFile(path, file);
        auto opener = std::make_unique<CMakeUserVoice>();
        EXPECT_EQ(opener->OpenDatFile(path), 0);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back().text.rfind(c.lastText, 0), 0u) << MessageLog();
        EXPECT_EQ(Messages().back().type, c.type);
        EXPECT_FALSE(FileExists(AppFolder() + "escape.wav"));
        EXPECT_FALSE(FileExists(ScratchFolder() + "escape.wav"));
    }
}

TEST(OpenDatFile, MissingFile)
{
    auto opener = std::make_unique<CMakeUserVoice>();
    std::string path = ScratchFolder() + "none.dat";
    EXPECT_EQ(opener->OpenDatFile(path), 0);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"Open dat file failed: " + path + "\n" + path + ": No such file or directory"});
}

// "voxbank --app-folder APP open ", with APP made; a folder name with a
// blank, as users have.
namespace {

std::string OpenCommandIn(const std::string& app)
{
    RunCommand("mkdir -p '" + app + "'");
    return std::string("'") + VOXBANK_CLI_PATH + "' --app-folder '" + app + "' open ";
}

} // namespace

// The command-line host prints the table one line per voice, where the WAV
// files are, and the same as JSON.
TEST(OpenDatFile, CommandLineTableAndJson)
{
    Kit kit;
    std::string dat = kit.Write();
    const std::string app = ScratchFolder() + "App Folder/";
    const std::string command = OpenCommandIn(app);

    std::string text;
    ASSERT_EQ(RunCommand(command + "'" + dat + "'", &text), 0) << text;
    EXPECT_EQ(text,
              "2 voices, 3 samples\n"
              "  1 Kick                              kick_l.wav (volume 90, velocity 1-99)  kick_r.wav (volume 91, "
              "velocity 1-99)\n"
              "  2 Hat                               hat.wav (volume 100, velocity 20-127)\n"
              "WAV files in " +
                  app + "Samples/\n");

    std::string json;
    ASSERT_EQ(RunCommand(command + "--json '" + dat + "'", &json), 0) << json;
    std::string samples = app + "Samples/";
    EXPECT_EQ(json, "{\n"
                    "  \"file\": \"" +
                        dat +
                        "\",\n"
                        "  \"opened\": true,\n"
                        "  \"voiceCount\": 2,\n"
                        "  \"sampleCount\": 3,\n"
                        "  \"samplesFolder\": \"" +
                        samples +
                        "\",\n"
                        "  \"voices\": [\n"
                        "    {\"number\": 1, \"name\": \"Kick\", \"samples\": [{\"slot\": 0, \"path\": \"" +
                        samples +
                        "kick_l.wav\", \"volume\": 90, \"velLow\": 1, \"velHigh\": 99}, {\"slot\": 1, \"path\": \"" +
                        samples +
                        "kick_r.wav\", \"volume\": 91, \"velLow\": 1, \"velHigh\": 99}]},\n"
                        "    {\"number\": 2, \"name\": \"Hat\", \"samples\": [{\"slot\": 0, \"path\": \"" +
                        samples +
                        "hat.wav\", \"volume\": 100, \"velLow\": 20, \"velHigh\": 127}]}\n"
                        "  ],\n"
                        "  \"messages\": []\n"
                        "}\n");
    if (RunCommand("command -v python3 >/dev/null") == 0) {
        EXPECT_EQ(RunCommand(command + "--json '" + dat + "' | python3 -m json.tool >/dev/null"), 0);
    }

    std::string failure;
    EXPECT_EQ(RunCommand(command + "'" + dat + ".missing'", &failure), 1);
    EXPECT_EQ(failure,
              "error: Open dat file failed: " + dat + ".missing\n" + dat + ".missing: No such file or directory\n");
}

// Names come from the file; the text output shows their control characters
// escaped, so a name cannot drive the terminal that lists them.
TEST(OpenDatFile, CommandLineShowsControlCharactersEscaped)
{
    Kit kit;
    kit.voices[1].name = "H\x1b[2Jat\x7f";
    // C1 raw and in UTF-8 (CSI, NEL) are escaped too; other UTF-8 stays.
    kit.voices[0].name = "K\x9b"
                         "2J\xc2\x85\xc3\xa9";
    kit.samples[0].name = "\xc3\xa9t\xc3\xa9";
    std::string dat = kit.Write();
    const std::string app = ScratchFolder() + "App Folder/";
    const std::string command = OpenCommandIn(app);

    std::string text;
    ASSERT_EQ(RunCommand(command + "'" + dat + "'", &text), 0) << text;
    EXPECT_NE(text.find("  2 H\\x1b[2Jat\\x7f" + std::string(20, ' ') + "hat.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("  1 K\\x9b2J\\xc2\\x85\xc3\xa9"), std::string::npos) << text;
    EXPECT_NE(text.find("\xc3\xa9t\xc3\xa9.wav"), std::string::npos) << text;
    for (const char* raw : {"\x1b", "\x7f", "\x9b", "\xc2\x85"})
        EXPECT_EQ(text.find(raw), std::string::npos) << text;

    std::string json;
    ASSERT_EQ(RunCommand(command + "--json '" + dat + "'", &json), 0) << json;
    EXPECT_NE(json.find("\"name\": \"H\\u001b[2Jat\\u007f\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"K\\u009b2J\\u0085\xc3\xa9\""), std::string::npos) << json;
    // The path a script is given names the file that is there.
    EXPECT_NE(json.find("Samples/\xc3\xa9t\xc3\xa9.wav\""), std::string::npos) << json;
    EXPECT_TRUE(FileExists(app + "Samples/\xc3\xa9t\xc3\xa9.wav"));

    // A refused sample name is escaped in the message as well.
    Kit bad;
    bad.samples[2].name = "hat\x1b[31m";
    std::string failure;
    EXPECT_EQ(RunCommand(command + "'" + bad.Write() + "'", &failure), 1);
    EXPECT_EQ(failure, "error: Invalid sample name in the dat file, it holds a control character: hat\\x1b[31m\n");
}

// What stands in the open's way is named with the system's reason, the data
// file as the caller gave it (a bare name too), and a failed open keeps the
// previous SoundBank.bin and Samples/.
TEST(OpenDatFile, FailuresNameThePathAndTheReason)
{
    Kit kit;
    const std::string dat = kit.Write();
    const std::string app = ScratchFolder() + "app/";
    const std::string command = OpenCommandIn(app);
    ASSERT_EQ(RunCommand(command + "'" + dat + "'"), 0);
    const std::vector<uint8_t> bank = ReadFile(app + "SoundBank.bin");
    const std::vector<uint8_t> kick = ReadFile(app + "Samples/kick_l.wav");
    struct Case {
        const char* what;
        std::string setUp; // shell commands in the scratch folder, undone by undo
        std::string args;
        std::string error;
        std::string undo;
    };
    const Case cases[] = {
        {"a bare name that is missing", "true", "none.dat",
         "error: Open dat file failed: none.dat\nnone.dat: No such file or directory\n", "true"},
        {"a folder", "mkdir folder.dat", "folder.dat",
         "error: Open dat file failed: folder.dat\nfolder.dat: Is a directory\n", "rmdir folder.dat"},
        {"a folder at SoundBank.bin", "mv app/SoundBank.bin bank && mkdir app/SoundBank.bin", "'" + dat + "'",
         "error: Create temp soundbank file failed.\n" + app + "SoundBank.bin: Is a directory\n",
         "rmdir app/SoundBank.bin && mv bank app/SoundBank.bin"},
        {"a file at Samples", "mv app/Samples samples && touch app/Samples", "'" + dat + "'",
         "error: Create the samples folder failed: " + app + "Samples/\n" + app + "Samples: not a folder\n",
         "rm app/Samples && mv samples app/Samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const std::string in = "cd '" + ScratchFolder() + "' && ";
        ASSERT_EQ(RunCommand(in + c.setUp), 0);
        EXPECT_EQ(RunCommand(in + "{ " + command + c.args + " >/dev/null; }", &output), 1); // stderr only
        EXPECT_EQ(output, c.error);
        ASSERT_EQ(RunCommand(in + c.undo), 0);
        EXPECT_TRUE(ReadFile(app + "SoundBank.bin") == bank);
        EXPECT_TRUE(ReadFile(app + "Samples/kick_l.wav") == kick);
    }
}
