// Damaged copies of a real build: truncated at each section boundary, header
// counts and offsets too large, mapping-table addresses past the end, end
// marks removed. Every one is refused with its message and result 0; the
// sanitizer build runs the same table.
#include "ContainerFixture.h"
#include "TestSupport.h"

#include "voxbank.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace {

// Where the sections of the built file lie (file offsets).
struct Layout {
    size_t voices, samples;
    size_t records;   // first voice record
    size_t bank;      // sound bank
    size_t tableEnd;  // end of the mapping table
    size_t configure; // configure section
    size_t firstInstrument;
    size_t firstBlock;
};

Layout LayoutOf(const std::vector<uint8_t>& f)
{
    Layout l{};
    l.voices = LoadU16(&f[256 + 54]);
    l.samples = LoadU16(&f[256 + 56]);
    l.records = 256 + 128;
    l.bank = 256 + LoadU32(&f[256 + 58]);
    l.configure = 256 + LoadU32(&f[256 + 62]);
    l.tableEnd = l.bank + 2 * size_t{LoadU32(&f[l.bank])};
    l.firstInstrument = l.tableEnd;
    l.firstBlock = l.bank + 2 * size_t{LoadU16(&f[l.firstInstrument + 4])};
    return l;
}

// Two voices: a 16-bit kick and an 8-bit hat, one drum-set group.
std::vector<uint8_t> BuildKit()
{
    container_fixture::InstallExampleFlash();
    std::string folder = ScratchFolder();
    WavSpec kick, hat;
    kick.data = PatternBytes(2000, 1);
    hat.bits = 8;
    hat.sampleRate = 22050;
    hat.data = PatternBytes(701, 2);
    WriteFile(folder + "Kick.wav", MakeWav(kick));
    WriteFile(folder + "Hat.wav", MakeWav(hat));
    WriteTextFile(folder + "kit.lst", "[Kick]\n1=16,44100,1,100,0,127,36,0,22676,2000," + folder +
                                          "Kick.wav\n[Hat]\n1=8,22050,1,90,0,127,42,0,45351,701," + folder +
                                          "Hat.wav\n");
    std::string dat = folder + "kit.dat";
    EXPECT_EQ(makeuservoice(dat.c_str(), (folder + "kit.lst").c_str()), 1) << MessageLog();
    return ReadFile(dat);
}

} // namespace

TEST(CorruptDatFile, EveryDamageIsRefused)
{
    const std::vector<uint8_t> built = BuildKit();
    ASSERT_GT(built.size(), 256u + 131072u);
    const Layout at = LayoutOf(built);
    ASSERT_EQ(at.voices, 2u);
    ASSERT_EQ(at.samples, 2u);

    using Bytes = std::vector<uint8_t>;
    auto cut = [](size_t length) { return [length](Bytes& f) { f.resize(length); }; };
    auto u16 = [](size_t offset, uint16_t value) { return [=](Bytes& f) { StoreU16(&f[offset], value); }; };
    auto u32 = [](size_t offset, uint32_t value) { return [=](Bytes& f) { StoreU32(&f[offset], value); }; };
    const std::string tooShort = "The dat file is too short, file maybe damaged: ";
    const std::string records = "The voice records run past the end of the file, file maybe damaged.";
    const std::string bankPastEnd = "The sound bank runs past the end of the file, file maybe damaged.";
    const std::string belowBank = "The configure offset is below the sound bank offset, file maybe damaged.";
    const std::string picked = "Pick waves from dat file failed.";
    const size_t afterRecords = at.records + 64 * (at.voices + at.samples);
    const size_t directoryMark = at.bank + 284 + 6;
    const uint32_t dataSize = static_cast<uint32_t>(built.size() - 256);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string firstText; // prefix of the first message
        std::string lastText;  // prefix of the last message; empty: the same as the first
    };
    const Case cases[] = {
        // Truncated at each section boundary.
        {"empty file", cut(0), tooShort, ""},
        {"file header only", cut(128), tooShort, ""},
        {"both headers only", cut(256), tooShort, ""},
        {"section header only", cut(at.records), records, ""},
        {"voice records only", cut(at.records + 64 * at.voices), records, ""},
        {"voice and sample records only", cut(afterRecords), bankPastEnd, ""},
        {"voice parameter section only", cut(at.bank), bankPastEnd, ""},
        {"mapping table only", cut(at.tableEnd), bankPastEnd, ""},
        {"half the sample pool", cut((at.tableEnd + at.configure) / 2), bankPastEnd, ""},
        {"one byte of the sound bank missing", cut(at.configure - 1), bankPastEnd, ""},
        // Header counts and offsets too large.
        {"529 voices", u16(256 + 54, 529), "Too many voices in the file, file maybe damaged.", ""},
        {"one voice more", u16(256 + 54, 3), "Not continuous voice number, file maybe damaged.", ""},
        {"528 voices", u16(256 + 54, 528), "Not continuous voice number, file maybe damaged.", ""},
        {"1057 samples", u16(256 + 56, 1057), "Too many samples in the file, file maybe damaged.", ""},
        {"one sample more", u16(256 + 56, 3), "Invalid voice number, file maybe damaged.", ""},
        {"1056 samples", u16(256 + 56, 1056), "Invalid voice number, file maybe damaged.", ""},
        {"sound bank offset past the configure offset", u32(256 + 58, 0xFFFFFFFF), belowBank, ""},
        {"sound bank offset just past the configure offset", u32(256 + 58, LoadU32(&built[256 + 62]) + 2), belowBank,
         ""},
        {"configure offset past the end", u32(256 + 62, 0xFFFFFFFF), bankPastEnd, ""},
        {"configure offset one past the end", u32(256 + 62, dataSize + 1), bankPastEnd, ""},
        {"configure offset cutting the bank short", u32(256 + 62, 131072 + 300), "Invalid voice bin file! ", picked},
        {"mapping table length too large", u32(at.bank, 0xFFFF), "Invalid voice bin file! ", picked},
        // Mapping-table addresses past the end of the bank.
        {"drum-set block address past the end", u32(at.bank + 286, 0x81FFFFFF),
         "Drumset block outside the voice bin: Addr-81ffffff", picked},
        {"instrument address past the end", u32(at.bank + 548 + 2, 0x8FFFFFFF),
         "Instrument outside the voice bin: Addr-8fffffff", picked},
        {"program list past the end", u16(at.bank + 28 + 2 * 5, 0xFFFF), "Program list outside the voice bin: Pro - 5",
         picked},
        {"parameter block past the end", u16(at.firstInstrument + 4, 0xFFFF),
         "Parameter block outside the voice bin: Addr-ffff", picked},
        {"sample address past the end",
         [&](Bytes& f) {
             for (size_t word : {4u, 8u, 12u})
                 StoreU16(&f[at.firstBlock + word], 0x0FFF);
         },
         "Sample data outside the voice bin: ", picked},
        // End marks removed.
        {"directory end mark removed", u16(directoryMark, 0), "Invalid voice bin file! ", picked},
        {"drum-set block end mark removed", u16(at.tableEnd - 2, 0), "Invalid voice bin file! ", picked},
        {"program 127 end mark removed", u16(at.bank + 292 + 2 * 127, 0), "Instrument outside the voice bin: ", picked},
        // Sample records that would steer a path or a slot out of place.
        {"slot index 2", [&](Bytes& f) { f[afterRecords - 64 + 2] = 0x21; }, "Invalid slot index, file maybe damaged.",
         ""},
        {"sample name with a folder", [&](Bytes& f) { std::memcpy(&f[afterRecords - 64 + 3], "../x", 5); },
         "Invalid sample name in the dat file: ../x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = built;
        c.damage(damaged);
        std::string path = ScratchFolder() + "damaged.dat";
        WriteFile(path, damaged);
        ClearMessages();
        makeUserVoiceInit();
        EXPECT_EQ(makeUserVoiceOpenDatFile(path.c_str()), 0);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().front().text.rfind(c.firstText, 0), 0u) << MessageLog();
        std::string last = c.lastText.empty() ? c.firstText : c.lastText;
        EXPECT_EQ(Messages().back().text.rfind(last, 0), 0u) << MessageLog();
        EXPECT_FALSE(FileExists(AppFolder() + "x.wav"));
    }
}

// Without its configure section the sound bank is whole, so the open itself
// has nothing to refuse; the check finds the damage.
TEST(CorruptDatFile, MissingConfigureSectionIsFoundByTheCheck)
{
    std::vector<uint8_t> built = BuildKit();
    const Layout at = LayoutOf(built);
    for (size_t length : {at.configure, built.size() - 1}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> damaged(built.begin(), built.begin() + static_cast<long>(length));
        std::string path = ScratchFolder() + "damaged.dat";
        WriteFile(path, damaged);
        ClearMessages();
        EXPECT_EQ(makeUserVoiceCheckDatFile(path.c_str()), 0);
        EXPECT_FALSE(Messages().empty());
        makeUserVoiceInit();
        EXPECT_EQ(makeUserVoiceOpenDatFile(path.c_str()), 1) << MessageLog();
    }
}
