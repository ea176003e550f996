// Data file containers built by the builder's own steps, without a sound
// bank compiler: voice parameter section, a stand-in sound bank, then the
// configure section, section header and headers of a real build.
#pragma once

#include "TestSupport.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "voxbank/builder/DataFileBuild.h"
#include "voxbank/builder/FlashConfig.h"
#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/builder/VoiceParams.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace container_fixture {

// Opens the table, its counts and the layout, and the build from a filled table on.
struct Builder : CMakeUserVoice {
    using CMakeUserVoice::m_Layout;
    using CMakeUserVoice::m_nTotalSampleNo;
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::VoiceTable;
    using CMakeUserVoice::WriteDataFile;
};

inline std::string FlashFolder() { return testing_support::AppFolder() + "Flash/"; }

// The example application folder's database and configure file.
inline void InstallExampleFlash()
{
    platform::createFolder(FlashFolder());
    for (const char* name : {"database.dat", "Chip256.ini"}) {
        std::vector<uint8_t> bytes = testing_support::ReadFile(std::string(VOXBANK_SOURCE_DIR) +
                                                               "/examples/app/Flash/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        testing_support::WriteFile(FlashFolder() + name, bytes);
    }
}

// A database naming one configure file for the fixed identity, and that file.
inline void InstallFlash(const std::string& configureName, const std::string& configureText)
{
    platform::createFolder(FlashFolder());
    testing_support::WriteTextFile(FlashFolder() + "database.dat",
                                   "[0xC2]\n0x227E,0x2222,0x2201=" + configureName + "\n");
    testing_support::WriteTextFile(FlashFolder() + configureName + ".ini", configureText);
}

inline SampleSlot& UseSlot(Builder& b, int voice, int slot, const std::string& path, int bits)
{
    SampleSlot& s = b.VoiceTable[static_cast<size_t>(voice)].Slots[slot];
    std::memset(s.szPath, 0, sizeof s.szPath);
    std::strncpy(s.szPath, path.c_str(), sizeof s.szPath - 1);
    s.nBits = bits;
    ++b.m_nTotalSampleNo;
    return s;
}

inline void NameVoice(Builder& b, int voice, const std::string& name)
{
    VoiceEntry& e = b.VoiceTable[static_cast<size_t>(voice)];
    std::memset(e.szVoiceName, 0, sizeof e.szVoiceName);
    std::strncpy(e.szVoiceName, name.c_str(), sizeof e.szVoiceName - 1);
    if (voice >= b.m_nTotalVoiceNo)
        b.m_nTotalVoiceNo = voice + 1;
}

// Three voices and five samples: a kick with two layers, a snare whose left
// and right halves fill both slots, and an 8-bit hat.
inline void FillKit(Builder& b)
{
    NameVoice(b, 0, "Kick");
    UseSlot(b, 0, 0, "/kit/kick.wav", 16).nVelLow = 64;
    UseSlot(b, 0, 1, "/kit/kick-soft.wav", 16).nVelHi = 63;
    NameVoice(b, 1, "Snare");
    UseSlot(b, 1, 0, "/kit/snare-L.wav", 16);
    UseSlot(b, 1, 1, "/kit/snare-R.wav", 16);
    NameVoice(b, 2, "Hat");
    UseSlot(b, 2, 0, "/kit/hat.wav", 8);
}

// Stand-in for the compiled sound bank: deterministic bytes.
inline std::vector<uint8_t> FakeBank(size_t size = 4000) { return testing_support::PatternBytes(size, 7); }

// Runs the build's container steps on a new file at path, with datFile as
// the name the caller asked for; returns the file's bytes (empty on failure).
// With headerRoom the block is written behind room left for the headers, as
// a real build does; without it the header step has to move the block.
inline std::vector<uint8_t> BuildContainer(Builder& b, const std::string& path, const std::string& datFile,
                                           const std::vector<uint8_t>& bank = FakeBank(), bool headerRoom = false)
{
    platform::BinaryFile file;
    if (!file.open(path, platform::BinaryFile::Mode::CreateReadWrite))
        return {};
    if (headerRoom) {
        if (!file.writeZeros(256))
            return {};
        file.setOrigin(256);
    }
    if (!WriteVoiceParamSection(file, datFile, b.VoiceTable, b.m_nTotalVoiceNo, b.m_nTotalSampleNo))
        return {};
    b.m_Layout.soundBankOffset = static_cast<uint32_t>(file.position());
    if (!file.write(bank))
        return {};
    ConfigureCheck configure(FindConfigureFile(kFlashVendor, kFlashDevice1, kFlashDevice2, kFlashDevice3));
    if (!configure.holds()) {
        configure.report();
        return {};
    }
    const uint32_t bankSum = ByteSum(bank.data(), static_cast<int32_t>(bank.size()));
    if (!FinishDataFile(file, datFile, b.m_Layout, bankSum, configure.prepared()))
        return {};
    file.close();
    return testing_support::ReadFile(path);
}

inline uint32_t SumOf(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
{
    return ByteSum(bytes.data() + begin, static_cast<int32_t>(end - begin));
}

inline std::string TextAt(const std::vector<uint8_t>& bytes, size_t offset, size_t width)
{
    std::string text(reinterpret_cast<const char*>(bytes.data() + offset), width);
    return text.substr(0, text.find('\0'));
}

} // namespace container_fixture
