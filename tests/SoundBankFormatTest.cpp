// Instrument files, the instrument list and the MIDI mapping table, built
// from a voice table and an instrument table filled directly.
#include "SoundBankBuilder.h"
#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/common/LittleEndian.h"
#include "voxbank/soundbank/InstrumentList.h"
#include "voxbank/soundbank/MidiMappingTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace testing_support;

namespace {

using Builder = SoundBankBuilder;

std::string WorkFolder() { return AppFolder() + "TempFolder"; }

struct SlotSpec {
    std::string path;
    int bits = 16;
    uint32_t dataSize = 10000;
    int rate = 22050;
    int velLow = 0, velHi = 127, volume = 100, coarse = -8, fine = 1;
};

void SetVoice(Builder& b, int index, const std::string& name, const std::vector<SlotSpec>& slots)
{
    VoiceEntry& voice = b.VoiceTable[static_cast<size_t>(index)];
    std::strncpy(voice.szVoiceName, name.c_str(), 32);
    for (size_t j = 0; j < slots.size(); ++j) {
        SampleSlot& slot = voice.Slots[j];
        std::strncpy(slot.szPath, slots[j].path.c_str(), 255);
        slot.nBits = slots[j].bits;
        slot.dwDataSize = slots[j].dataSize;
        slot.nSampleRate = slots[j].rate;
        slot.nVelLow = slots[j].velLow;
        slot.nVelHi = slots[j].velHi;
        slot.nVolume = slots[j].volume;
        slot.nCoarseTune = slots[j].coarse;
        slot.nFineTune = slots[j].fine;
    }
    if (index + 1 > b.m_nTotalVoiceNo)
        b.m_nTotalVoiceNo = index + 1;
}

std::vector<std::string> PathsOf(const std::vector<SlotSpec>& slots)
{
    std::vector<std::string> paths;
    for (const SlotSpec& s : slots)
        paths.push_back(s.path);
    return paths;
}

std::string Text(const std::vector<uint8_t>& bytes, size_t offset, size_t width)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset),
                       strnlen(reinterpret_cast<const char*>(bytes.data() + offset), width));
}

class InstrumentFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::createFolder(WorkFolder()) || platform::isDirectory(WorkFolder())); }
    std::unique_ptr<Builder> b = std::make_unique<Builder>();
};

TEST_F(InstrumentFile, OneMonoSampleGivesThe392ByteFile)
{
    std::vector<SlotSpec> slots{{.path = "/kit/drums/kick.wav", .velLow = 10, .velHi = 100, .volume = 90}};
    SetVoice(*b, 0, "Kick", slots);
    ASSERT_EQ(b->MakeInstrumentFile(0, PathsOf(slots)), 1) << MessageLog();

    std::string path = WorkFolder() + "/Kick.a2i";
    EXPECT_EQ(b->InstrumentPath(0), path);
    std::vector<uint8_t> f = ReadFile(path);
    ASSERT_EQ(f.size(), 392u);
    EXPECT_EQ(Text(f, 0, 10), "A3PHZELKOR");
    EXPECT_EQ(Text(f, 10, 128), "/kit/drums/");
    EXPECT_EQ(LoadU16(&f[138]), 1);
    EXPECT_EQ(Text(f, 140, 128), "kick");
    EXPECT_EQ(std::string(f.begin() + 268, f.begin() + 271), "wav");
    EXPECT_EQ(f[271], 2);
    EXPECT_EQ(LoadU32(&f[272]), 0u);
    EXPECT_EQ(LoadU32(&f[276]), 4999u);
    EXPECT_EQ(LoadU32(&f[280]), 4999u);
    EXPECT_EQ(f[284] | f[285], 0);
    EXPECT_EQ(LoadU32(&f[286]), 22050u);
    EXPECT_EQ(Text(f, 290, 4), "A2PP");
    const std::vector<uint8_t> split{0x80, 10, 0xFF, 100 | 0x80, 0x03, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 294, f.begin() + 300), split);
    EXPECT_EQ(f[300], 0x14) << "flags";
    EXPECT_EQ(f[300 + 23], 90) << "volume";
    EXPECT_EQ(LoadU16(&f[300 + 42]), 0xF802) << "tuning of 22050 samples per second";
    EXPECT_EQ(LoadU16(&f[300 + 62]), 0x7F7F) << "pan of a mono sample";
    EXPECT_EQ(f[391], 0x7F);
}

TEST_F(InstrumentFile, StereoHalvesGetTwoSplitsAndTheirPan)
{
    std::vector<SlotSpec> slots{{.path = "/kit/drum_l.wav", .rate = 44100, .coarse = 4, .fine = 0},
                                {.path = "/kit/drum_R.wav", .rate = 44100, .coarse = 4, .fine = 0}};
    SetVoice(*b, 0, "Drum", slots);
    ASSERT_EQ(b->MakeInstrumentFile(0, PathsOf(slots)), 1) << MessageLog();
    std::vector<uint8_t> f = ReadFile(WorkFolder() + "/Drum.a2i");
    ASSERT_EQ(f.size(), 140u + 2 * 150 + 4 + 2 * 6 + 2 * 92);
    size_t splits = 140 + 300 + 4;
    EXPECT_EQ(f[splits + 2], 0x7F);
    EXPECT_EQ(LoadU16(&f[splits + 4]), 6);
    EXPECT_EQ(f[splits + 6 + 2], 0xFF);
    EXPECT_EQ(LoadU16(&f[splits + 6 + 4]), 52);
    EXPECT_EQ(f[splits + 3], 0xFF) << "highest velocity 127";
    size_t blocks = splits + 12;
    EXPECT_EQ(LoadU16(&f[blocks + 62]), 0x7F00);
    EXPECT_EQ(LoadU16(&f[blocks + 92 + 62]), 0x007F);
    EXPECT_EQ(LoadU16(&f[blocks + 42]), 0x0400) << "tuning of 44100 samples per second";
    EXPECT_EQ(LoadU32(&f[140 + 150 + 132]), 0u) << "second sample starts at frame 0";
}

TEST_F(InstrumentFile, FoldersCompareWithoutCaseAndTheLastOneIsStored)
{
    struct Case {
        std::vector<SlotSpec> slots;
        std::string folder;
    };
    // Samples named without a folder lie in the current one: their folder is
    // empty, so they are together and found again as they were named.
    std::vector<Case> cases{
        {{{.path = "C:\\A\\x.wav"}, {.path = "c:\\a\\y.wav"}}, "c:\\a\\"},
        {{{.path = "x.wav"}, {.path = "y.wav"}}, ""},
    };
    for (const Case& c : cases) {
        b->Init();
        SetVoice(*b, 0, "Pair", c.slots);
        ASSERT_EQ(b->MakeInstrumentFile(0, PathsOf(c.slots)), 1) << c.slots[0].path << MessageLog();
        EXPECT_EQ(Text(ReadFile(WorkFolder() + "/Pair.a2i"), 10, 128), c.folder) << c.slots[0].path;
    }
}

TEST_F(InstrumentFile, VoiceNamesStayInsideTheWorkFolderAndNeverShareAFile)
{
    std::vector<SlotSpec> one{{.path = "/kit/a.wav"}}, two{{.path = "/kit/b.wav"}};
    SetVoice(*b, 0, "../Toms/Low", one);
    SetVoice(*b, 1, "Kick", one);
    SetVoice(*b, 2, "KICK", two);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(b->MakeInstrumentFile(i, PathsOf(i == 2 ? two : one)), 1) << MessageLog();
    EXPECT_EQ(b->InstrumentPath(0), (WorkFolder() + "/.._Toms_Low.a2i"));
    EXPECT_EQ(b->InstrumentPath(1), (WorkFolder() + "/Kick.a2i"));
    EXPECT_EQ(b->InstrumentPath(2), (WorkFolder() + "/KICK-2.a2i"));
    EXPECT_EQ(Text(ReadFile(WorkFolder() + "/Kick.a2i"), 140, 128), "a");
}

TEST_F(InstrumentFile, RefusedVoicesReportWhy)
{
    std::string longFolder = "/" + std::string(130, 'f') + "/";
    std::string longName = "/kit/" + std::string(128, 'n') + ".wav";
    struct Case {
        const char* what;
        std::vector<SlotSpec> slots;
        std::string message;
        unsigned type;
    };
    std::vector<Case> cases{
        {"no sample", {}, "Not find samples in this instrument: Voice", 0x10},
        {"two folders", {{.path = "/a/x.wav"}, {.path = "/b/y.wav"}}, "The samples must be together: Voice", 0x40},
        {"folder of 128 characters",
         {{.path = longFolder + "x.wav"}},
         "The sample folder is too long: " + longFolder,
         0x10},
        {"name of 128 characters", {{.path = longName}}, "The sample name is too long: " + longName, 0x10},
        {"24 bits", {{.path = "/a/x.wav", .bits = 24}}, "Invalid sample bits(24 bits): /a/x.wav", 0x10},
        {"one byte of 16-bit data",
         {{.path = "/a/x.wav", .dataSize = 1}},
         "The sample has no audio data: /a/x.wav",
         0x10},
    };
    for (const Case& c : cases) {
        ClearMessages();
        b->Init();
        SetVoice(*b, 0, "Voice", c.slots);
        EXPECT_EQ(b->MakeInstrumentFile(0, PathsOf(c.slots)), 0) << c.what;
        ASSERT_EQ(Messages().size(), 1u) << c.what << "\n" << MessageLog();
        EXPECT_EQ(Messages()[0].text, c.message) << c.what;
        EXPECT_EQ(Messages()[0].type, c.type) << c.what;
    }
}

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFile(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

TEST(InstrumentList, ThreeVoicesMakeOneGroup)
{
    auto b = std::make_unique<Builder>();
    for (const char* name : {"Kick", "Snare", "Hat"})
        SetVoice(*b, b->m_nTotalVoiceNo, name, {});
    std::string path = ScratchFolder() + "Insrument.lst";
    ASSERT_EQ(CreateInstrumentListFile(b->InUse(), path), 1);
    // A short last group names one past its last note, like a full one.
    std::vector<std::string> expected{"{Normal Instrument}",
                                      "",
                                      "{Drumset Instrument}",
                                      "",
                                      "[Drumset:Group1][Program:94][Variation:0][StartNote:21][EndNote:24]",
                                      "Kick",
                                      "Snare",
                                      "Hat"};
    EXPECT_EQ(Lines(path), expected);
    // Only voice 0 starts a group; the voices themselves are not changed.
    const std::optional<InstrumentList> list = PlanInstrumentList(b->InUse());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->groups.size(), 1u);
    EXPECT_EQ(list->groups[0].voice, 0u);
    EXPECT_EQ(list->groups[0].name, "Group1");
    EXPECT_EQ(list->groups[0].program, 94);
    EXPECT_EQ(b->VoiceTable[0].szGroupName[0], 0);
}

TEST(InstrumentList, GroupsOf88UpTo528Voices)
{
    for (int voices : {88, 89, 528, 529}) {
        ClearMessages();
        // One voice more than the table holds, to see the stage refuse it.
        std::vector<VoiceEntry> table(static_cast<size_t>(voices), VoiceEntry{});
        for (int i = 0; i < voices; ++i) {
            VoiceEntry& entry = table[static_cast<size_t>(i)];
            entry.nProgramNo = 94;
            std::snprintf(entry.szVoiceName, sizeof entry.szVoiceName, "v%d", i);
        }
        std::string path = ScratchFolder() + "list" + std::to_string(voices);
        int result = CreateInstrumentListFile(table, path);
        if (voices > kMaxVoices) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The number of user voice is out of range."});
            continue;
        }
        ASSERT_EQ(result, 1) << voices;
        std::vector<std::string> groupLines;
        for (const std::string& line : Lines(path))
            if (line.rfind("[Drumset:", 0) == 0)
                groupLines.push_back(line);
        ASSERT_EQ(groupLines.size(), static_cast<size_t>((voices + 87) / 88)) << voices;
        EXPECT_EQ(groupLines[0], "[Drumset:Group1][Program:94][Variation:0][StartNote:21][EndNote:109]");
        const GroupPlan groups = PlanInstrumentList(table)->groups;
        ASSERT_EQ(groups.size(), groupLines.size());
        if (voices == 89) {
            EXPECT_EQ(groupLines[1], "[Drumset:Group2][Program:95][Variation:0][StartNote:21][EndNote:22]");
            EXPECT_EQ(groups[1].voice, 88u);
            EXPECT_EQ(groups[1].name, "Group2");
        }
        for (int g = 0; voices == 528 && g < 6; ++g) {
            EXPECT_EQ(groups[static_cast<size_t>(g)].program, 94 + g);
            EXPECT_NE(groupLines[static_cast<size_t>(g)].find("[EndNote:109]"), std::string::npos);
        }
    }
}

// A drum-set instrument table as MakeSoundBank leaves it: voice i is record
// i, each group of 88 starts with its name; the mapping table stage over it.
struct MappingStage {
    InstrumentTable instruments;
    MidiMappingTable table{instruments, WorkFolder() + "/SoundBank.bin"};
};

void FillDrumsets(MappingStage& b, int voices, int normals = 0)
{
    InstrumentTable& t = b.instruments;
    t.normalCount = normals;
    t.drumsetCount = voices;
    t.groupCount = (voices + 87) / 88;
    for (int i = 0; i < voices; ++i) {
        INS_INFO& record = t.records[size_t(normals) + size_t(i)];
        record.nNoteNo = 21;
        record.nProgramNo = 94 + i / 88;
        if (i % 88 == 0)
            std::snprintf(record.szGroupName, sizeof record.szGroupName, "Group%d", i / 88 + 1);
    }
}

std::vector<uint8_t> WriteTable(MappingStage& b, platform::BinaryFile& file)
{
    EXPECT_TRUE(file.open(ScratchFolder() + "bank.bin", platform::BinaryFile::Mode::CreateReadWrite));
    EXPECT_EQ(b.table.WriteMidiMappingTable(file), 1) << MessageLog();
    EXPECT_EQ(file.position(), file.length());
    std::vector<uint8_t> bytes(file.length());
    file.seek(0);
    file.readExact(bytes.data(), bytes.size());
    file.seekToEnd();
    return bytes;
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& from, size_t offset, size_t count)
{
    return std::vector<uint8_t>(from.begin() + static_cast<long>(offset),
                                from.begin() + static_cast<long>(offset + count));
}

TEST(MidiMappingTable, OneVoiceGivesThe556ByteTable)
{
    auto b = std::make_unique<MappingStage>();
    FillDrumsets(*b, 1);
    platform::BinaryFile file;
    std::vector<uint8_t> t = WriteTable(*b, file);
    ASSERT_EQ(t.size(), 556u);
    EXPECT_EQ(Bytes(t, 0, 4), (std::vector<uint8_t>{0x16, 0x01, 0, 0}));
    EXPECT_EQ(Text(t, 4, 24), "SoundBank");
    for (size_t p = 0; p < 128; ++p)
        ASSERT_EQ(LoadU16(&t[28 + 2 * p]), 146 + p) << p;
    for (size_t at = 292; at < 548; at += 2)
        ASSERT_EQ(LoadU16(&t[at]), 0x8888) << at;
    EXPECT_EQ(b->instruments.records[0].dwDrumsetOffset, 548u);

    // The instrument data follows the table directly.
    b->instruments.records[0].dwInsOffset = 556;
    file.writeZeros(100);
    ASSERT_EQ(b->table.ReSeekOffsetsInMidiMap(file), 1) << MessageLog();
    EXPECT_EQ(file.position(), 656u) << "left at the end";
    std::vector<uint8_t> patched(556);
    file.seek(0);
    file.readExact(patched.data(), patched.size());
    EXPECT_EQ(Bytes(patched, 284, 8), (std::vector<uint8_t>{0x5E, 0, 0x12, 0x01, 0x81, 0, 0x88, 0x88}));
    EXPECT_EQ(Bytes(patched, 548, 8), (std::vector<uint8_t>{0x16, 0x15, 0x16, 0x01, 0x81, 0, 0x88, 0x88}));
}

TEST(MidiMappingTable, LengthIs542Plus10GPlus4N)
{
    for (int voices : {1, 3, 88, 89, 200, 528}) {
        auto b = std::make_unique<MappingStage>();
        FillDrumsets(*b, voices);
        platform::BinaryFile file;
        std::vector<uint8_t> t = WriteTable(*b, file);
        int groups = (voices + 87) / 88;
        ASSERT_EQ(t.size(), static_cast<size_t>(542 + 10 * groups + 4 * voices)) << voices;
        EXPECT_EQ(LoadU32(t.data()) * 2, t.size());
        // Each group's block starts with its note range: 21 and one past its last note.
        for (int g = 0; g < groups; ++g) {
            int count = std::min(88, voices - 88 * g);
            uint32_t block = b->instruments.records[88 * size_t(g)].dwDrumsetOffset;
            EXPECT_EQ(LoadU16(&t[block]), 21 * 256 + 21 + count) << voices << " group " << g;
            EXPECT_EQ(LoadU16(&t[block + 2 + 4 * static_cast<size_t>(count)]), 0x8888);
            EXPECT_EQ(LoadU16(&t[284 + 6 * static_cast<size_t>(g)]), 94 + g);
        }
        if (voices == 88) {
            EXPECT_EQ(Bytes(t, b->instruments.records[0].dwDrumsetOffset, 2), (std::vector<uint8_t>{0x6D, 0x15}));
        }
        if (voices == 89) {
            EXPECT_EQ(LoadU16(&t[b->instruments.records[88].dwDrumsetOffset]), 0x1516);
        }
    }
}

TEST(MidiMappingTable, ExclusiveGroupsAreListedAfterTheirGroupsLastInstrument)
{
    auto b = std::make_unique<MappingStage>();
    FillDrumsets(*b, 5);
    b->instruments.records[0].nNoteNo = 36;
    int numbers[] = {3, 3, -1, 5, -1};
    for (int i = 0; i < 5; ++i)
        b->instruments.records[static_cast<size_t>(i)].nExclusiveNo = numbers[i];

    std::vector<uint32_t> found;
    b->table.GetDrmsetExclusiveNo(found, "GROUP1");
    EXPECT_EQ(found, (std::vector<uint32_t>{3, 5}));
    b->table.GetDrmsetExclusivePitchs(found, "group1", 3);
    EXPECT_EQ(found, (std::vector<uint32_t>{36, 37}));
    EXPECT_EQ(b->table.GetDrmsetInsCnt("Group1"), 5);
    EXPECT_EQ(b->table.IsLastInsInDrumset(4, "Group1"), 1);
    EXPECT_EQ(b->table.IsLastInsInDrumset(3, "Group1"), 0);
    EXPECT_EQ(b->table.IsLastInsInDrumset(4, "Group2"), 0);

    platform::BinaryFile file;
    std::vector<uint8_t> t = WriteTable(*b, file);
    ASSERT_EQ(t.size(), 542u + 10 + 4 * 5 + 8);
    size_t lists = b->instruments.records[0].dwDrumsetOffset + 2 + 4 * 5;
    EXPECT_EQ(Bytes(t, lists, 10), (std::vector<uint8_t>{2, 36, 37, 0, 1, 39, 0, 0, 0x88, 0x88}));

    for (int i = 0; i < 5; ++i)
        b->instruments.records[static_cast<size_t>(i)].dwInsOffset = 600 + 100 * static_cast<uint32_t>(i);
    ASSERT_EQ(b->table.ReSeekOffsetsInMidiMap(file), 1) << MessageLog();
    std::vector<uint8_t> patched(t.size());
    file.seek(0);
    file.readExact(patched.data(), patched.size());
    EXPECT_EQ(LoadU32(&patched[b->instruments.records[0].dwDrumsetOffset + 2 + 16]), 0x810000u + 500);
    EXPECT_EQ(Bytes(patched, lists, 10), Bytes(t, lists, 10)) << "the lists are skipped, not overwritten";
}

TEST(MidiMappingTable, NormalInstrumentsAreSortedAndListedPerProgram)
{
    auto b = std::make_unique<MappingStage>();
    struct Normal {
        int program, bankHi, bankLo;
    };
    // Program 5 holds three records out of order around a program-7 record.
    std::vector<Normal> normals{{5, 1, 0}, {7, 0, 9}, {5, 0, 2}, {5, 0, 1}};
    FillDrumsets(*b, 2, static_cast<int>(normals.size()));
    for (size_t i = 0; i < normals.size(); ++i) {
        b->instruments.records[i].nProgramNo = normals[i].program;
        b->instruments.records[i].nBankHi = normals[i].bankHi;
        b->instruments.records[i].nBankLo = normals[i].bankLo;
        b->instruments.records[i].dwInsOffset = 1000 + 10 * static_cast<uint32_t>(i);
    }
    b->table.SortNormalIns();
    std::vector<std::pair<int, int>> order;
    for (size_t i = 0; i < normals.size(); ++i) {
        const INS_INFO& record = b->instruments.records[i];
        order.emplace_back(record.nProgramNo, record.nBankHi * 256 + record.nBankLo);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{5, 1}, {7, 9}, {5, 2}, {5, 256}}));

    platform::BinaryFile file;
    std::vector<uint8_t> t = WriteTable(*b, file);
    ASSERT_EQ(t.size(), 542u + 10 + 4 * 2 + 6 * 4);
    size_t program5 = 2 * LoadU16(&t[28 + 2 * 5]);
    EXPECT_EQ(program5, 286u + 6 + 2 * 5);
    EXPECT_EQ(LoadU16(&t[program5]), 1);
    EXPECT_EQ(LoadU16(&t[program5 + 6]), 2);
    EXPECT_EQ(LoadU16(&t[program5 + 12]), 256);
    EXPECT_EQ(LoadU16(&t[program5 + 18]), 0x8888);
    EXPECT_EQ(LoadU16(&t[28 + 2 * 6]), program5 / 2 + 10);

    uint32_t offsets[] = {1000, 1010, 1020, 1030};
    for (size_t i = 0; i < 4; ++i)
        b->instruments.records[i].dwInsOffset = offsets[i];
    b->instruments.records[4].dwInsOffset = 2000;
    b->instruments.records[5].dwInsOffset = 2100;
    ASSERT_EQ(b->table.ReSeekOffsetsInMidiMap(file), 1) << MessageLog();
    std::vector<uint8_t> p(t.size());
    file.seek(0);
    file.readExact(p.data(), p.size());
    EXPECT_EQ(LoadU32(&p[program5 + 2]), 0x810000u + 500);
    EXPECT_EQ(LoadU32(&p[program5 + 14]), 0x810000u + 515);
    size_t program7 = 2 * LoadU16(&p[28 + 2 * 7]);
    EXPECT_EQ(LoadU32(&p[program7 + 2]), 0x810000u + 505);
    uint32_t block = b->instruments.records[4].dwDrumsetOffset;
    EXPECT_EQ(LoadU32(&p[block + 2]), 0x810000u + 1000);
    EXPECT_EQ(LoadU32(&p[block + 6]), 0x810000u + 1050);
    EXPECT_EQ(LoadU32(&p[286]), 0x810000u + block / 2);
}

TEST(MidiMappingTable, TheFillUsesThePlacesRecordedWhileWriting)
{
    auto b = std::make_unique<MappingStage>();
    FillDrumsets(*b, 1);
    platform::BinaryFile file;
    std::vector<uint8_t> t = WriteTable(*b, file);
    // Program 127's index word moved onto the directory: the fill does not
    // read the table back, so it neither follows it nor keeps it.
    uint8_t wrong[2] = {0x10, 0x00};
    file.seek(28 + 2 * 127);
    file.write(wrong, 2);
    file.seekToEnd();
    b->instruments.records[0].dwInsOffset = 556;
    ASSERT_EQ(b->table.ReSeekOffsetsInMidiMap(file), 1) << MessageLog();
    std::vector<uint8_t> patched(t.size());
    file.seek(0);
    file.readExact(patched.data(), patched.size());
    EXPECT_EQ(Bytes(patched, 28 + 2 * 127, 2), Bytes(t, 28 + 2 * 127, 2));
    EXPECT_EQ(LoadU32(&patched[286]), 0x810000u + 548 / 2);
    EXPECT_EQ(LoadU32(&patched[550]), 0x810000u + 556 / 2);
}

TEST(MidiMappingTable, AFillWithoutAWrittenTableIsReported)
{
    auto b = std::make_unique<MappingStage>();
    FillDrumsets(*b, 1);
    platform::BinaryFile file;
    ASSERT_TRUE(file.open(ScratchFolder() + "bank.bin", platform::BinaryFile::Mode::CreateReadWrite));
    EXPECT_EQ(b->table.ReSeekOffsetsInMidiMap(file), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Find the start address of drumset table definition failed"});
}

} // namespace
