#include "TestSupport.h"

#include "platform/MessageSink.h"
#include "platform/Riff.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/builder/VoiceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace testing_support;

namespace {

// The facade's table and counts, which Init() resets to their defaults.
struct Builder : CMakeUserVoice {
    using CMakeUserVoice::m_nTotalSampleNo;
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::VoiceTable;

    int ReadFormats()
    {
        platform::wav::WavInfoReader reader;
        return ReadSampleFormats(VoiceTable, m_nTotalVoiceNo, reader);
    }
};

std::string HexText(const std::string& hex)
{
    std::vector<uint8_t> bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

std::string Line(int key, const std::string& path, int channels = 1, const std::string& volume = "90")
{
    return std::to_string(key) + "=16,44100," + std::to_string(channels) + "," + volume + ",10,120,60,5,22675,88200," +
           path + "\n";
}

// Reads a list given as text; the messages are in Messages().
int ReadList(Builder& builder, const std::string& text)
{
    std::string path = ScratchFolder() + "voices.lst";
    WriteTextFile(path, text);
    builder.Init();
    ClearMessages();
    return ReadVoiceList(path, builder.VoiceTable, builder.m_nTotalVoiceNo, builder.m_nTotalSampleNo);
}

} // namespace

TEST(VoiceList, FillsTheTableOrRefusesWithItsMessage)
{
    const std::string longName(33, 'n');
    const std::string path255 = "/" + std::string(254, 'p');
    std::string many, tooMany;
    for (int i = 0; i < 529; ++i)
        (i < 528 ? many : tooMany) += "[v" + std::to_string(i) + "]\n";
    tooMany = many + tooMany;
    struct Row {
        const char* name;
        std::string text;
        int result, voices, samples;
        std::string message; // the one message, empty for none
        unsigned type = platform::kBoxInformation;
    };
    const Row rows[] = {
        {"two mono samples", "[Kick]\r\n" + Line(1, "/k/a.wav") + Line(2, " /k/b.wav "), 1, 1, 2, ""},
        {"empty section is a voice", "[Empty]\n[Kick]\n" + Line(1, "/k/a.wav"), 1, 2, 1, ""},
        {"trailing comma", "[Kick]\n" + Line(1, "/k/a.wav,"), 1, 1, 1, ""},
        {"no section", "1=2\n; comment\n", 0, 0, 0, "Not find valid instrument in voice list."},
        {"keys not numbered", "[Kick]\na=1\nb=2\n", 0, 1, 0, "Invalid temp list file format."},
        {"twelve fields", "[Kick]\n" + Line(1, "/k/a,b.wav"), 0, 1, 0, "Invalid temp list file format."},
        {"channels 3", "[A]\n" + Line(1, "/a.wav") + "[B]\n" + Line(1, "/b.wav", 3), 0, 2, 1, "Nonsupport channels",
         platform::kBoxError},
        {"three mono samples", "[Kick]\n" + Line(1, "/a") + Line(2, "/b") + Line(3, "/c"), 0, 1, 2,
         "Too many samples in voice: Kick"},
        {"stereo after mono", "[Kick]\n" + Line(1, "/a") + Line(2, "/b.wav", 2), 0, 1, 1,
         "Too many samples in voice: Kick"},
        {"empty sample path", "[Kick]\n" + Line(1, ","), 0, 1, 0, "Missing sample path in voice: Kick"},
        {"zero byte in sample path", "[Kick]\n" + Line(1, std::string("/k/a\0b.wav", 10)), 0, 1, 0,
         "Invalid temp list file format."},
        {"blank sample path in quotes", "[Kick]\n1=\"16,44100,1,100,0,127,60,0,0,0,  \"\n", 0, 1, 0,
         "Missing sample path in voice: Kick"},
        {"name of 32 characters", "[" + std::string(32, 'n') + "]\n", 1, 1, 0, ""},
        {"name of 33 characters", "[" + longName + "]\n", 0, 0, 0, "The voice name is too long: " + longName},
        {"path of 255 characters", "[Kick]\n" + Line(1, path255), 1, 1, 1, ""},
        {"path of 256 characters", "[Kick]\n" + Line(1, path255 + "x"), 0, 1, 0,
         "The sample path is too long: " + path255 + "x"},
        {"stereo halves too long", "[Kick]\n" + Line(1, path255.substr(0, 254), 2), 0, 1, 0,
         "The sample path is too long: " + path255.substr(0, 254)},
        {"528 sections", many, 1, 528, 0, ""},
        {"529 sections", tooMany, 0, 0, 0, "The number of user voice is out of range."},
        {"slash in name", "[ok]\n[../x]\n", 0, 1, 0, "Invalid voice name: ../x"},
        {"backslash in name", "[a\\b]\n", 0, 0, 0, "Invalid voice name: a\\b"},
        {"dot", "[.]\n", 0, 0, 0, "Invalid voice name: ."},
        {"dot dot", "[..]\n", 0, 0, 0, "Invalid voice name: .."},
        {"empty name", "[]\n", 0, 0, 0, "Invalid voice name: "},
        // From fuzzing: a zero byte ends the name in the voice table, so
        // "[\0" "0]" and "[\0]" both became an empty name there. The message
        // text ends at the zero byte too.
        {"zero byte in name", HexText("0100 0000 000a 200a 5b00 300a 0a5b 00"), 0, 0, 0, "Invalid voice name: "},
        {"name used twice", "[Kick]\n" + Line(1, "/a.wav") + "[kick]\n" + Line(1, "/b.wav"), 0, 1, 1,
         "The voice name is used twice: kick"},
    };
    auto builder = std::make_unique<Builder>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadList(*builder, row.text), row.result);
        EXPECT_EQ(builder->m_nTotalVoiceNo, row.voices);
        EXPECT_EQ(builder->m_nTotalSampleNo, row.samples);
        if (row.message.empty()) {
            EXPECT_TRUE(Messages().empty()) << MessageLog();
        } else {
            ASSERT_EQ(Messages().size(), 1u) << MessageLog();
            EXPECT_EQ(Messages()[0].text, row.message);
            EXPECT_EQ(Messages()[0].type, row.type);
        }
    }

    ASSERT_EQ(ReadList(*builder, "[Kick]\n" + Line(1, " /k/a.wav ") + Line(2, "/k/b.wav", 1, " 100 ") + "[Snare]\n" +
                                     Line(1, "/s.wav", 1, "0")),
              1);
    const SampleSlot& first = builder->VoiceTable[0].Slots[0];
    EXPECT_STREQ(builder->VoiceTable[0].szVoiceName, "Kick");
    EXPECT_STREQ(first.szPath, "/k/a.wav");
    EXPECT_EQ(first.nBits, 16);
    EXPECT_EQ(first.nSampleRate, 44100);
    EXPECT_EQ(first.nChannels, 1);
    EXPECT_EQ(first.nVolume, 90);
    EXPECT_EQ(first.nVelLow, 10);
    EXPECT_EQ(first.nVelHi, 120);
    EXPECT_EQ(first.nRootKey, 60);
    EXPECT_EQ(first.dwPitchFraction, 5u);
    EXPECT_EQ(first.dwSamplePeriod, 22675u);
    EXPECT_EQ(first.dwDataSize, 88200u);
    EXPECT_EQ(builder->VoiceTable[0].Slots[1].nVolume, 100);
    EXPECT_STREQ(builder->VoiceTable[1].szVoiceName, "Snare");
    EXPECT_EQ(builder->VoiceTable[1].Slots[0].nVolume, 0);
    EXPECT_EQ(builder->VoiceTable[1].Slots[1].szPath[0], 0);

    // A line refused for its channel count has already given its numbers to
    // the slot, which stays without a path and out of the count.
    ASSERT_EQ(ReadList(*builder, "[Kick]\n" + Line(1, "/k/a.wav") + Line(2, "/k/b.wav", 3, "77")), 0);
    const SampleSlot& refused = builder->VoiceTable[0].Slots[1];
    EXPECT_EQ(refused.nVolume, 77);
    EXPECT_EQ(refused.nChannels, 3);
    EXPECT_EQ(refused.dwDataSize, 88200u);
    EXPECT_EQ(refused.szPath[0], 0);
    EXPECT_EQ(builder->m_nTotalSampleNo, 1);
}

// Repeated names and keys: which line fills a slot and which voice is named
// when a name comes again, as the list has always been read.
TEST(VoiceList, RepeatedNamesAndKeysResolveAsTheyAlwaysHave)
{
    const std::string twice = "The voice name is used twice: ";
    const std::string format = "Invalid temp list file format.";
    struct Row {
        const char* name;
        std::string text;
        int result, voices, samples;
        std::string message;              // empty: none
        std::vector<std::string> paths{}; // the first voice's slots, when read
    };
    const Row rows[] = {
        {"keys out of order", "[K]\n" + Line(2, "/b") + Line(1, "/a"), 1, 1, 2, "", {"/a", "/b"}},
        {"a key twice, then the next missing", "[K]\n" + Line(1, "/a") + Line(1, "/b"), 0, 1, 1, format, {"/a"}},
        {"the first of a repeated key wins",
         "[K]\n" + Line(2, "/b") + Line(1, "/a") + Line(2, "/c"),
         0,
         1,
         2,
         format,
         {"/a", "/b"}},
        {"a repeated key with blanks",
         "[K]\n" + Line(1, "/a") + " 1 =16,44100,1,90,10,120,60,5,22675,88200,/x\n" + Line(2, "/b"),
         0,
         1,
         2,
         format,
         {"/a", "/b"}},
        {"a bare line named like the key comes first", "[K]\n1\n" + Line(1, "/a"), 0, 1, 0, format},
        {"a key with a leading zero", "[K]\n0" + Line(1, "/a"), 0, 1, 0, format},
        {"a comment is not an entry", "[K]\n;x\n" + Line(1, "/a"), 1, 1, 1, "", {"/a"}},
        {"a line without a key counts", "[K]\n" + Line(1, "/a") + "x\n", 0, 1, 1, format, {"/a"}},
        {"same name in other letters", "[Kick]\n[Snare]\n[KICK]\n", 0, 2, 0, twice + "KICK"},
        {"blanks around the name", "[ Kick ]\n[kick]\n", 0, 1, 0, twice + "kick"},
        {"text after the bracket", "[Kick]\n[KICK] trailing\n", 0, 1, 0, twice + "KICK"},
        {"the name runs to the last bracket", "[Kick]\n[kick] x]\n[KICK] X]\n", 0, 2, 0, twice + "KICK] X"},
        {"the first repeat in file order is named", "[A]\n[B]\n[b]\n[a]\n", 0, 2, 0, twice + "b"},
        {"three of one name", "[A]\n[B]\n[a]\n[b]\n[A]\n", 0, 2, 0, twice + "a"},
        {"prefixes are other names", "[Kick]\n[Kick2]\n[Kic]\n[Kick 2]\n", 1, 4, 0, ""},
        {"letters outside ASCII keep their case", "[\xC3\x89]\n[\xC3\xA9]\n", 1, 2, 0, ""},
        {"a repeat after voices with samples",
         "[K]\n" + Line(1, "/a") + "[S]\n" + Line(1, "/s") + "[k]\n" + Line(1, "/b"),
         0,
         2,
         2,
         twice + "k",
         {"/a"}},
    };
    auto builder = std::make_unique<Builder>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadList(*builder, row.text), row.result);
        EXPECT_EQ(builder->m_nTotalVoiceNo, row.voices);
        EXPECT_EQ(builder->m_nTotalSampleNo, row.samples);
        EXPECT_EQ(MessageTexts(), row.message.empty() ? std::vector<std::string>{} : std::vector{row.message});
        for (size_t i = 0; i < row.paths.size(); ++i)
            EXPECT_STREQ(builder->VoiceTable[0].Slots[i].szPath, row.paths[i].c_str());
    }
}

TEST(VoiceList, NumbersThatWouldBeStoredAsSomethingElseAreRefusedWithTheirLineAndField)
{
    // Fields: bits, rate, channels, volume, low, high, root, fraction, period, size.
    auto line = [](const std::string& numbers) {
        return "[Kick]\n1=16,44100,1,90,0,127,60,0,0,0,/k/a.wav\n2=" + numbers + ",/k/b.wav\n";
    };
    const std::string at = "The voice list's line 2= of [Kick] has ";
    const struct {
        const char* name;
        std::string numbers;
        std::string message; // empty: read
    } rows[] = {
        {"the widest sound values", "16,44100,1,255,0,127,127,4294967295,4294967295,4294967295", ""},
        {"one velocity", "16,44100,1,0,64,64,0,0,0,0", ""},
        {"a plus sign and blanks", "16,44100,1, +100 ,0,127,60,0,0,0", ""},
        {"bits, rate and size left to the file", ",,1,100,0,127,60,0,0,", ""},
        {"velocity past 127", "16,44100,1,100,0,200,60,0,0,0",
         at + "200 as its highest velocity (field 6), outside 0 to 127."},
        {"low above high", "16,44100,1,100,100,20,60,0,0,0",
         at + "a lowest velocity of 100 (field 5) above its highest, 20 (field 6)."},
        {"volume past its byte", "16,44100,1,300,0,127,60,0,0,0",
         at + "300 as its volume (field 4), outside 0 to 255."},
        {"root key past 127", "16,44100,1,100,0,127,128,0,0,0",
         at + "128 as its root key (field 7), outside 0 to 127."},
        {"trailing garbage", "16,44100,1,100x,0,127,60,0,0,0",
         at + "\"100x\" as its volume (field 4), which is not a whole number."},
        {"a fraction", "16,44100,1,100,0,127,60.5,0,0,0",
         at + "\"60.5\" as its root key (field 7), which is not a whole number."},
        {"a negative velocity", "16,44100,1,100,-1,127,60,0,0,0",
         at + "\"-1\" as its lowest velocity (field 5), which is not a whole number."},
        {"past 32 bits", "16,44100,1,100,0,127,60,0,4294967296,0",
         at + "\"4294967296\" as its sample period (field 9), which is not a whole number."},
        {"garbage in a field the file replaces", "16bit,44100,1,100,0,127,60,0,0,0",
         at + "\"16bit\" as its bits (field 1), which is not a whole number."},
        {"an empty volume", "16,44100,1,,0,127,60,0,0,0", at + "no volume (field 4)."},
        {"an empty pitch fraction", "16,44100,1,100,0,127,60, ,0,0", at + "no pitch fraction (field 8)."},
    };
    auto builder = std::make_unique<Builder>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadList(*builder, line(row.numbers)), row.message.empty() ? 1 : 0);
        if (row.message.empty()) {
            EXPECT_TRUE(Messages().empty()) << MessageLog();
            EXPECT_EQ(builder->m_nTotalSampleNo, 2);
        } else {
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{row.message});
            EXPECT_EQ(builder->m_nTotalSampleNo, 1) << "the refused line adds no sample";
        }
    }
    // The build names the list after the line's refusal, as after the others.
    const std::string list = ScratchFolder() + "bad.lst";
    WriteTextFile(list, line("16,44100,1,300,0,127,60,0,0,0"));
    ClearMessages();
    EXPECT_EQ(makeuservoice((ScratchFolder() + "out.dat").c_str(), list.c_str()), 0);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{at + "300 as its volume (field 4), outside 0 to 255.", "ReadLstFile error"}));
    EXPECT_FALSE(FileExists(ScratchFolder() + "out.dat"));
}

TEST(VoiceList, ABytesSourceReadsLikeTheFile)
{
    const std::string snare = Line(1, "/s.wav", 1, "70");
    const std::string quoted = "1=\"" + snare.substr(2, snare.size() - 3) + "\"\n";
    const std::string text = "\xEF\xBB\xBF[Kick]\r\n" + Line(1, "/k/a.wav") + "[Snare]\n" + quoted;
    auto fromFile = std::make_unique<Builder>();
    ASSERT_EQ(ReadList(*fromFile, text), 1) << MessageLog();
    auto fromBytes = std::make_unique<Builder>();
    fromBytes->Init();
    platform::MemoryByteSource bytes(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(ReadVoiceListFrom(bytes, fromBytes->VoiceTable, fromBytes->m_nTotalVoiceNo, fromBytes->m_nTotalSampleNo),
              1)
        << MessageLog();
    EXPECT_EQ(fromBytes->m_nTotalVoiceNo, 2);
    EXPECT_EQ(fromBytes->m_nTotalSampleNo, 2);
    // Field by field, whole arrays included (a stray write past a name's end
    // shows): the padding after an entry's names holds what the heap had.
    const auto sameEntry = [](const VoiceEntry& a, const VoiceEntry& b) {
        return a.nVoiceNo == b.nVoiceNo && a.nProgramNo == b.nProgramNo && a.nNoteNo == b.nNoteNo &&
               std::memcmp(a.szGroupName, b.szGroupName, sizeof a.szGroupName) == 0 &&
               std::memcmp(a.szVoiceName, b.szVoiceName, sizeof a.szVoiceName) == 0 &&
               std::memcmp(a.szInsFilePath, b.szInsFilePath, sizeof a.szInsFilePath) == 0 &&
               std::memcmp(a.Slots, b.Slots, sizeof a.Slots) == 0;
    };
    EXPECT_TRUE(std::equal(fromBytes->VoiceTable.begin(), fromBytes->VoiceTable.end(), fromFile->VoiceTable.begin(),
                           sameEntry));
    EXPECT_STREQ(fromBytes->VoiceTable[1].Slots[0].szPath, "/s.wav");
    EXPECT_EQ(fromBytes->VoiceTable[1].Slots[0].nVolume, 70);

    platform::MemoryByteSource nothing({});
    ClearMessages();
    EXPECT_EQ(
        ReadVoiceListFrom(nothing, fromBytes->VoiceTable, fromBytes->m_nTotalVoiceNo, fromBytes->m_nTotalSampleNo), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Not find valid instrument in voice list."});
}

TEST(VoiceList, StereoSampleTakesBothSlotsWithTheHalves)
{
    WavSpec wavShape;
    wavShape.channels = 2;
    wavShape.data = PatternBytes(400);
    std::string stereo = ScratchFolder() + "Snare.wav";
    WriteFile(stereo, MakeWav(wavShape));
    auto builder = std::make_unique<Builder>();
    ASSERT_EQ(ReadList(*builder, "[Snare]\n" + Line(1, stereo, 2, "77")), 1) << MessageLog();
    EXPECT_EQ(builder->m_nTotalSampleNo, 2);
    const SampleSlot& left = builder->VoiceTable[0].Slots[0];
    const SampleSlot& right = builder->VoiceTable[0].Slots[1];
    EXPECT_EQ(std::string(left.szPath), ScratchFolder() + "Snare_l.wav");
    EXPECT_EQ(std::string(right.szPath), ScratchFolder() + "Snare_r.wav");
    EXPECT_TRUE(FileExists(left.szPath));
    EXPECT_TRUE(FileExists(right.szPath));
    EXPECT_EQ(left.nVolume, 77);
    EXPECT_EQ(left.nVelLow, 10);
    // The right half keeps every default, whatever the line said.
    EXPECT_EQ(right.nVolume, 100);
    EXPECT_EQ(right.nVelLow, 0);
    EXPECT_EQ(right.nVelHi, 127);
    EXPECT_EQ(right.nRootKey | static_cast<int>(right.dwSamplePeriod | right.dwPitchFraction), 0);

    // The halves are mono files the reader accepts, each with half the data.
    ASSERT_EQ(builder->ReadFormats(), 1) << MessageLog();
    for (const SampleSlot* half : {&left, &right}) {
        EXPECT_EQ(half->nChannels, 1);
        EXPECT_EQ(half->dwDataSize, 200u);
        EXPECT_EQ(half->nSampleRate, 44100);
    }

    std::string missing = ScratchFolder() + "gone.wav";
    EXPECT_EQ(ReadList(*builder, "[Snare]\n" + Line(1, missing, 2)), 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Open file failed: " + missing,
                                                        "Split stereo sample file failed: " + missing}));
    EXPECT_EQ(Messages()[1].type, platform::kBoxError);
    EXPECT_EQ(builder->m_nTotalSampleNo, 0);
}

TEST(VoiceList, SampleInfosComeFromTheFilesThemselves)
{
    const std::string folder = ScratchFolder();
    WavSpec slow;
    slow.sampleRate = 24000;
    slow.bits = 8;
    slow.data = PatternBytes(301);
    WriteFile(folder + "slow.wav", MakeWav(slow));
    WavSpec tuned;
    tuned.withSmpl = true;
    tuned.samplePeriod = 0x80000000u;
    tuned.data = PatternBytes(64);
    WriteFile(folder + "tuned.wav", MakeWav(tuned));

    auto builder = std::make_unique<Builder>();
    ASSERT_EQ(ReadList(*builder, "[A]\n" + Line(1, folder + "slow.wav") + Line(2, folder + "tuned.wav")), 1);
    // A voice whose slot 0 is empty gets nothing filled in slot 1.
    builder->m_nTotalVoiceNo = 2;
    std::strcpy(builder->VoiceTable[1].Slots[1].szPath, (folder + "slow.wav").c_str());
    ASSERT_EQ(builder->ReadFormats(), 1) << MessageLog();
    const SampleSlot& a = builder->VoiceTable[0].Slots[0];
    EXPECT_EQ(a.nSampleRate, 24000);
    EXPECT_EQ(a.nBits, 8);
    EXPECT_EQ(a.nChannels, 1);
    EXPECT_EQ(a.dwDataSize, 301u);
    EXPECT_EQ(a.nCoarseTune, -7);
    EXPECT_EQ(a.nFineTune, 60);
    EXPECT_EQ(a.nVolume, 90) << "fields the file does not hold stay as listed";
    EXPECT_EQ(a.dwSamplePeriod, 22675u);
    const SampleSlot& b = builder->VoiceTable[0].Slots[1];
    EXPECT_EQ(b.nSampleRate, 44100);
    EXPECT_EQ(b.nCoarseTune, 3);
    EXPECT_EQ(b.nFineTune, 1);
    EXPECT_EQ(builder->VoiceTable[1].Slots[1].nSampleRate, 44100);
    EXPECT_EQ(builder->VoiceTable[1].Slots[1].dwDataSize, 0u);

    // A file that cannot be loaded stops the build instead of taking the
    // format of the file loaded before it.
    WavSpec floating;
    floating.formatTag = 3;
    floating.bits = 32;
    floating.data = PatternBytes(8);
    WriteFile(folder + "float.wav", MakeWav(floating));
    WavSpec stereo;
    stereo.channels = 2;
    stereo.data = PatternBytes(16);
    WriteFile(folder + "stereo.wav", MakeWav(stereo));
    const std::pair<std::string, std::string> failures[] = {
        {folder + "none.wav", "The sample file is not exist: " + folder + "none.wav"},
        {folder + "float.wav", "Can't support non-PCM format wave data: " + folder + "float.wav"},
        {folder + "stereo.wav", "The sample must be a mono wav file: " + folder + "stereo.wav"},
    };
    for (const auto& [path, message] : failures) {
        ASSERT_EQ(ReadList(*builder, "[A]\n" + Line(1, folder + "slow.wav") + "[B]\n" + Line(1, path)), 1);
        EXPECT_EQ(builder->ReadFormats(), 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{message});
        EXPECT_EQ(builder->VoiceTable[1].Slots[0].nSampleRate, 44100) << "the failed slot keeps the list's values";
    }
}

// Headers are read ahead a few KiB at a time; a header whose chunks reach
// past that reads the rest from the file and gives what a walk of the file
// gives, also for a chunk cut short there.
TEST(VoiceList, HeadersLongerThanTheReadAheadReadLikeShortOnes)
{
    const std::string folder = ScratchFolder();
    const std::vector<uint8_t> comment = MakeChunk("LIST", PatternBytes(3 * 4096, 9));
    WavSpec before;
    before.sampleRate = 22050;
    before.data = PatternBytes(400);
    before.chunksBeforeFmt = {comment};
    WavSpec smplAfter;
    smplAfter.withSmpl = true;
    smplAfter.unityNote = 48;
    smplAfter.samplePeriod = 0x80000000u;
    smplAfter.data = PatternBytes(64);
    std::vector<ChunkBytes> chunks = SplitChunks(MakeWav(smplAfter));
    // The sampler chunk moved behind a long comment.
    auto smpl = std::find_if(chunks.begin(), chunks.end(), [](const ChunkBytes& c) { return c.id == "smpl"; });
    ASSERT_NE(smpl, chunks.end());
    const ChunkBytes sampler = *smpl;
    chunks.erase(smpl);
    chunks.insert(chunks.begin() + 1, {"LIST", PatternBytes(2 * 4096, 4)});
    chunks.insert(chunks.begin() + 2, sampler);
    WriteFile(folder + "before.wav", MakeWav(before));
    WriteFile(folder + "smpl-after.wav", JoinChunks(chunks));
    std::vector<uint8_t> cut = MakeWav(before);
    cut.resize(cut.size() - 100); // the data chunk, past the read-ahead, ends early
    WriteFile(folder + "cut.wav", cut);

    auto builder = std::make_unique<Builder>();
    ASSERT_EQ(ReadList(*builder, "[A]\n" + Line(1, folder + "before.wav") + Line(2, folder + "smpl-after.wav")), 1);
    ASSERT_EQ(builder->ReadFormats(), 1) << MessageLog();
    const SampleSlot& a = builder->VoiceTable[0].Slots[0];
    EXPECT_EQ(a.nSampleRate, 22050);
    EXPECT_EQ(a.dwDataSize, 400u);
    EXPECT_EQ(a.nCoarseTune, -8);
    const SampleSlot& b = builder->VoiceTable[0].Slots[1];
    EXPECT_EQ(b.dwDataSize, 64u);
    EXPECT_EQ(b.nCoarseTune, 3) << "tuned by the sampler chunk beyond the read-ahead";
    EXPECT_EQ(b.nFineTune, 1);

    ASSERT_EQ(ReadList(*builder, "[A]\n" + Line(1, folder + "cut.wav")), 1);
    EXPECT_EQ(builder->ReadFormats(), 0);
    // A cut recording is said to be cut, and a kit does not take it.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The wave file is cut short: " + folder + "cut.wav\n" +
                                                       "it holds 300 of the 400 bytes of sample data that its "
                                                       "header gives"});
}

TEST(VoiceList, BuildStopsWithTheFollowUpMessage)
{
    std::string list = ScratchFolder() + "bad.lst";
    WriteTextFile(list, "[Kick]\n" + Line(1, "/k.wav", 4));
    ClearMessages();
    EXPECT_EQ(makeuservoice((ScratchFolder() + "out.dat").c_str(), list.c_str()), 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Nonsupport channels", "ReadLstFile error"}));
    EXPECT_FALSE(FileExists(ScratchFolder() + "out.dat"));
}
