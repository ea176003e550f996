// Loads libvoxbank.so the way a host does and checks what it exports.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <sstream>

using namespace testing_support;

namespace {

const std::set<std::string> kPlainExports = {
    "makeuservoice",
    "makeUserVoiceInit",
    "makeUserVoiceRelease",
    "makeUserVoiceGetTotalVoiceNo",
    "makeUserVoiceGetTotalSampleNo",
    "makeUserVoiceCheckDatFile",
    "makeUserVoiceOpenDatFile",
    "GetMakeUserVoiceName",
    "GetMakeUserVoicePath",
    "GetMakeUserVoiceVolume",
    "GetMakeUserVoiceVelLow",
    "GetMakeUserVoiceVelHi",
    "SetFlashVID",
    "SetFlashPID1",
    "SetFlashPID2",
    "SetFlashPID3",
};
const std::set<std::string> kExtensions = {
    "voxbankSetMessageSink", "voxbankSetApplicationFolder", "voxbankSetLockWait",           "voxbankRemovePendingFiles",
    "voxbankInspectDatFile", "voxbankNewVoiceList",         "voxbankNewVoiceListWithFlags", "voxbankImportKit",
    "voxbankReadKit"};

} // namespace

TEST(SharedLibrary, ResolvesEveryPlainExportByName)
{
    void* library = dlopen(VOXBANK_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const auto& names : {kPlainExports, kExtensions})
        for (const std::string& name : names)
            EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;

    using Count = int (*)();
    auto voices = reinterpret_cast<Count>(dlsym(library, "makeUserVoiceGetTotalVoiceNo"));
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(voices(), 0);
    dlclose(library);
}

TEST(SharedLibrary, ExportsNothingElse)
{
    std::string output;
    ASSERT_EQ(
        RunCommand(std::string("nm -D --defined-only ") + VOXBANK_SHARED_LIBRARY_PATH + " | awk '{print $3}' | c++filt",
                   &output),
        0)
        << output;
    std::istringstream lines(output);
    std::string symbol;
    std::set<std::string> plain;
    std::set<std::string> classMembers;
    while (std::getline(lines, symbol)) {
        if (symbol.empty())
            continue;
        if (symbol.rfind("CMakeUserVoice::", 0) == 0 || symbol == "vtable for CMakeUserVoice" ||
            symbol == "typeinfo for CMakeUserVoice" || symbol == "typeinfo name for CMakeUserVoice") {
            classMembers.insert(symbol);
            continue;
        }
        EXPECT_TRUE(kPlainExports.count(symbol) || kExtensions.count(symbol)) << "unexpected export: " << symbol;
        plain.insert(symbol);
    }
    EXPECT_EQ(plain.size(), kPlainExports.size() + kExtensions.size());
    // The builder class with the members of its interface only: nothing that
    // takes a platform type, no single step of a build.
    const std::string text = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    const std::set<std::string> interface {
        "CMakeUserVoice::CMakeUserVoice()", "CMakeUserVoice::~CMakeUserVoice()", "CMakeUserVoice::Init()",
            "CMakeUserVoice::Release()", "CMakeUserVoice::GetTotalVoiceNo()", "CMakeUserVoice::GetTotalSampleNo()",
            "CMakeUserVoice::MakeUserVoice(" + text + ", " + text + ")", "CMakeUserVoice::CheckDatFile(" + text + ")",
            "CMakeUserVoice::OpenDatFile(" + text + ")", "CMakeUserVoice::Voice(int) const",
            "CMakeUserVoice::Slot(int, int) const", "vtable for CMakeUserVoice", "typeinfo for CMakeUserVoice",
            "typeinfo name for CMakeUserVoice",
    };
    EXPECT_EQ(classMembers, interface);
}
