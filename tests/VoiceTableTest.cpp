#include "TestSupport.h"

#include "voxbank.h"
#include "voxbank/builder/MakeUserVoice.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_support;

namespace {

// Opens the protected steps and the table for white-box tests.
struct Builder : CMakeUserVoice {
    using CMakeUserVoice::m_nTotalSampleNo;
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::m_ParamTemplate;
    using CMakeUserVoice::m_SoundBank;
    using CMakeUserVoice::VoiceTable;
};

} // namespace

TEST(VoiceTable, InitDefaults)
{
    auto builder = std::make_unique<Builder>();
    std::strcpy(builder->VoiceTable[3].szVoiceName, "dirty");
    builder->VoiceTable[3].Slots[1].nVolume = 5;
    builder->m_nTotalVoiceNo = 9;
    builder->Init();

    EXPECT_EQ(builder->GetTotalVoiceNo(), 0);
    EXPECT_EQ(builder->GetTotalSampleNo(), 0);
    EXPECT_EQ(kBankBase, 0x810000u);
    for (size_t i = 0; i < builder->VoiceTable.size(); ++i) {
        const VoiceEntry& entry = builder->VoiceTable[i];
        ASSERT_EQ(entry.nVoiceNo, static_cast<int>(i) + 1);
        ASSERT_EQ(entry.nProgramNo, 94);
        ASSERT_EQ(entry.nNoteNo, 21);
        ASSERT_EQ(entry.szVoiceName[0], 0);
        ASSERT_EQ(entry.szGroupName[0], 0);
        ASSERT_EQ(entry.szInsFilePath[0], 0);
        for (const SampleSlot& slot : entry.Slots) {
            ASSERT_EQ(slot.szPath[0], 0);
            ASSERT_EQ(slot.nBits, 16);
            ASSERT_EQ(slot.nSampleRate, 44100);
            ASSERT_EQ(slot.nChannels, 1);
            ASSERT_EQ(slot.nVelLow, 0);
            ASSERT_EQ(slot.nVelHi, 127);
            ASSERT_EQ(slot.nVolume, 100);
            ASSERT_EQ(slot.dwDataSize | slot.dwSamplePeriod | slot.dwPitchFraction, 0u);
            ASSERT_EQ(slot.nCoarseTune | slot.nFineTune | slot.nRootKey, 0);
        }
    }
    for (const INS_INFO& record : builder->m_SoundBank.Instruments().records) {
        ASSERT_EQ(record.nExclusiveNo, -1);
        ASSERT_EQ(record.nProgramNo | record.nNoteNo, 0);
    }
    const uint8_t head[] = {0x14, 0x20, 0, 0};
    EXPECT_EQ(std::memcmp(builder->m_ParamTemplate, head, 4), 0);
    EXPECT_EQ(builder->m_ParamTemplate[23], 0x64);
    EXPECT_EQ(builder->m_ParamTemplate[91], 0x7F);
}

TEST(VoiceTable, AccessorsReadTheTableAndRefuseOutsideIndexes)
{
    auto builder = std::make_unique<Builder>();
    std::strcpy(builder->VoiceTable[0].szVoiceName, "Kick");
    std::strcpy(builder->VoiceTable[0].Slots[1].szPath, "/kit/kick.wav");
    builder->VoiceTable[0].Slots[1].nVolume = 90;
    builder->Release();
    EXPECT_STREQ(builder->Voice(0)->szVoiceName, "Kick") << "Release keeps the table";
    EXPECT_STREQ(builder->Slot(0, 1)->szPath, "/kit/kick.wav");
    EXPECT_EQ(builder->Slot(0, 1)->nVolume, 90);
    for (auto [voice, slot] : {std::pair{-1, 0}, {528, 0}, {0, 2}, {0, -1}, {100000, 1}})
        EXPECT_EQ(builder->Slot(voice, slot), nullptr) << voice << "," << slot;
}

TEST(Exports, AccessorsCopyFixedFieldsAndGiveEmptyOutsideTheTable)
{
    makeUserVoiceInit();
    char name[33];
    char path[256];
    std::memset(name, 'x', sizeof name);
    std::memset(path, 'x', sizeof path);
    GetMakeUserVoiceName(0, name);
    GetMakeUserVoicePath(0, 0, path);
    EXPECT_EQ(std::string(name), "");
    EXPECT_EQ(std::string(path), "");
    EXPECT_EQ(GetMakeUserVoiceVolume(0, 0), 100);
    EXPECT_EQ(GetMakeUserVoiceVelLow(0, 1), 0);
    EXPECT_EQ(GetMakeUserVoiceVelHi(0, 1), 127);

    std::memset(name, 'x', sizeof name);
    GetMakeUserVoiceName(-5, name);
    EXPECT_EQ(name[0], 0);
    GetMakeUserVoicePath(0, 7, path);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(GetMakeUserVoiceVolume(9999, 0), 0);
    EXPECT_EQ(GetMakeUserVoiceVelHi(0, 2), 0);
    EXPECT_EQ(makeUserVoiceGetTotalVoiceNo(), 0);
    EXPECT_EQ(makeUserVoiceGetTotalSampleNo(), 0);
}

TEST(Exports, MissingVoiceListIsReportedAndCreatesNothing)
{
    std::string dat = ScratchFolder() + "out.dat";
    EXPECT_EQ(makeuservoice(dat.c_str(), (ScratchFolder() + "missing.lst").c_str()), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Can't find the LST file");
    EXPECT_EQ(Messages()[0].type, 0x10u);
    EXPECT_FALSE(FileExists(dat));
}

TEST(Exports, FlashSettersOnlyStore)
{
    SetFlashVID(1);
    SetFlashPID1(2);
    SetFlashPID2(3);
    SetFlashPID3(4);
    EXPECT_EQ(g_nFlashVID, 1);
    EXPECT_EQ(g_nFlashPID1, 2);
    EXPECT_EQ(g_nFlashPID2, 3);
    EXPECT_EQ(g_nFlashPID3, 4);
}
