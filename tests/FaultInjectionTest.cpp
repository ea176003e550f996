// Every open, read, write, rename, fsync and allocation of a small build and
// a small open is made to fail in turn. Whatever fails, the call reports it
// (or, when the failure did no harm, finishes the job correctly), keeps the
// user's previous files, leaves no work files and holds no descriptor.
#include "ContainerFixture.h"
#include "TestSupport.h"

#include "FaultSwitch.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

using namespace testing_support;

// Allocations fail through the same switch, in this program only. The
// other forms of new go through this one; every delete matches it (a
// sanitizer checks that what malloc gave is given back to free).
void* operator new(std::size_t size)
{
    if (platform::fault::shouldFail(platform::fault::Allocation))
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// A sanitizer brings its own forms that do not throw (which a stable sort's
// buffer uses); these go through the one above too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The compiler cannot see that this program's new is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

// Messages while the switch is on are only counted and the first one kept,
// so that the sink itself allocates nothing that could be made to fail.
struct QuietSink {
    std::atomic<int> count{0};
    char first[512] = {};

    static void receive(void* user, const char*, const char* text, unsigned)
    {
        auto* sink = static_cast<QuietSink*>(user);
        if (sink->count++ == 0)
            std::snprintf(sink->first, sizeof sink->first, "%s", text);
    }
};

// The test support's way of keeping messages, put back after a walk.
void KeepMessage(void*, const char* caption, const char* text, unsigned type)
{
    std::lock_guard lock(MessagesMutex());
    Messages().push_back({caption, text, type});
}

struct KeepMessagesAgain {
    ~KeepMessagesAgain() { platform::setMessageHandler(KeepMessage, nullptr); }
};

// Every file below folder by relative path, with its bytes; folders as "/".
using Tree = std::map<std::string, std::vector<uint8_t>>;
void Collect(const std::string& folder, const std::string& prefix, Tree& tree)
{
    for (const std::string& name : ListFolder(folder)) {
        const std::string path = folder + name;
        if (platform::isDirectory(path)) {
            tree[prefix + name + "/"] = {};
            Collect(path + "/", prefix + name + "/", tree);
        } else {
            tree[prefix + name] = ReadFile(path);
        }
    }
}
Tree Snapshot(const std::string& folder)
{
    Tree tree;
    Collect(folder, "", tree);
    return tree;
}

// What differs between two trees, by name.
std::string Differences(const Tree& expected, const Tree& actual)
{
    std::string text;
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end())
            text += " " + name + " missing;";
        else if (found->second != bytes)
            text += " " + name + " changed;";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.count(name))
            text += " " + name + " added;";
    return text;
}

// Puts a folder back as it was.
void Restore(const std::string& folder, const Tree& tree)
{
    for (const auto& [name, bytes] : Snapshot(folder))
        if (!tree.count(name) && name.back() != '/')
            platform::removeFile(folder + name);
    for (const auto& [name, bytes] : Snapshot(folder))
        if (!tree.count(name))
            platform::deleteFolderRecursive(folder + name);
    for (const auto& [name, bytes] : tree)
        if (name.back() == '/')
            platform::createFolder(folder + name);
    for (const auto& [name, bytes] : tree)
        if (name.back() != '/')
            WriteFile(folder + name, bytes);
}

constexpr unsigned kFileKinds = platform::fault::Open | platform::fault::Read | platform::fault::Write |
                                platform::fault::Rename | platform::fault::Sync;

const char* KindName(platform::fault::Kind kind)
{
    switch (kind) {
    case platform::fault::Open: return "open";
    case platform::fault::Read: return "read";
    case platform::fault::Write: return "write";
    case platform::fault::Rename: return "rename";
    case platform::fault::Sync: return "fsync";
    case platform::fault::Allocation: return "allocation";
    default: return "none";
    }
}

// A kit of a 16-bit mono, an 8-bit mono and a 16-bit stereo sample (whose
// halves the build writes beside it), built once without faults.
class FaultInjection : public ::testing::TestWithParam<unsigned> {
protected:
    std::string folder = ScratchFolder();
    std::string list = folder + "kit.lst";
    std::string dat = folder + "kit.dat";
    std::string samples = AppFolder() + "Samples/";

    void SetUp() override
    {
        container_fixture::InstallExampleFlash();
        WavSpec kick;
        kick.data = PatternBytes(600, 3);
        WavSpec hat;
        hat.bits = 8;
        hat.sampleRate = 22050;
        hat.data = PatternBytes(300, 4);
        WavSpec pad;
        pad.channels = 2;
        pad.data = PatternBytes(800, 5);
        WriteFile(folder + "Kick.wav", MakeWav(kick));
        WriteFile(folder + "Hat.wav", MakeWav(hat));
        WriteFile(folder + "Pad.wav", MakeWav(pad));
        WriteTextFile(list, "[Kick]\n1=16,44100,1,100,0,127,36,0,22676,300," + folder + "Kick.wav\n" +
                                "[Hat]\n1=8,22050,1,90,0,127,42,0,45351,300," + folder + "Hat.wav\n" +
                                "[Pad]\n1=16,44100,2,110,0,127,48,0,22676,200," + folder + "Pad.wav\n");
        ASSERT_EQ(makeuservoice(dat.c_str(), list.c_str()), 1) << MessageLog();
    }

    // Runs call once per hooked call of the chosen kinds, failing that call.
    // check names what is wrong after a run (empty when all is well) and
    // restore puts things back for the next run. Every faulty run is listed.
    template <typename Call, typename Check, typename Restore>
    void WalkFaults(unsigned kinds, Call call, Check check, Restore restore)
    {
        const KeepMessagesAgain keep;
        QuietSink counting;
        platform::setMessageHandler(QuietSink::receive, &counting);
        int descriptors = OpenDescriptors();
        platform::fault::startCounting(kinds);
        const int clean = call();
        platform::fault::stop();
        const uint64_t total = platform::fault::calls();
        ASSERT_EQ(clean, 1) << counting.first;
        ASSERT_GT(total, 0u);
        ASSERT_EQ(OpenDescriptors(), descriptors);
        std::string faulty;
        for (uint64_t nth = 1; nth <= total; ++nth) {
            QuietSink sink;
            platform::setMessageHandler(QuietSink::receive, &sink);
            platform::fault::setFailAfter(kinds, nth);
            const int result = call();
            platform::fault::stop();
            std::string problems;
            if (!platform::fault::fired())
                problems += " the call was not reached;";
            if (result == 0 && sink.count.load() == 0)
                problems += " failed without a message;";
            if (result != 0 && result != 1)
                problems += " returned " + std::to_string(result) + ";";
            // A leak is counted once; later runs are measured from it.
            if (const int now = OpenDescriptors(); now != descriptors) {
                problems += " " + std::to_string(now - descriptors) + " descriptors more;";
                descriptors = now;
            }
            if (platform::pathExists(AppFolder() + "TempFolder")) {
                // Removing the work folder needs memory too; when the removal
                // is what failed, the next build removes the folder first.
                const bool cleanUpFailed = result == 1 && platform::fault::firedKind() == platform::fault::Allocation;
                if (!cleanUpFailed || call() != 1 || platform::pathExists(AppFolder() + "TempFolder"))
                    problems += " TempFolder left;";
            }
            problems += check(result);
            if (!problems.empty()) {
                faulty += "call " + std::to_string(nth) + " (" + KindName(platform::fault::firedKind()) +
                          "), returned " + std::to_string(result) + " \"" + sink.first + "\":" + problems + "\n";
                restore();
            }
        }
        EXPECT_EQ(faulty, "") << "of " << total << " calls";
    }
};

TEST_P(FaultInjection, ABuildKeepsThePreviousDataFile)
{
    // A build of the same kit writes the same bytes, so whether it failed
    // or not, the kit's folder stays as it is.
    const Tree before = Snapshot(folder);
    WalkFaults(
        GetParam(), [&] { return makeuservoice(dat.c_str(), list.c_str()); },
        [&](int) { return Differences(before, Snapshot(folder)); }, [&] { Restore(folder, before); });
}

// An open that succeeds despite a fault has written all of Samples/ right;
// one that fails has said so and leaves the kit alone.
TEST_P(FaultInjection, AnOpenFailsWithAMessageOrCompletes)
{
    ASSERT_EQ(makeUserVoiceOpenDatFile(dat.c_str()), 1) << MessageLog();
    const Tree kit = Snapshot(folder);
    const Tree opened = Snapshot(samples);
    ASSERT_FALSE(opened.empty());
    WalkFaults(
        GetParam(), [&] { return makeUserVoiceOpenDatFile(dat.c_str()); },
        [&](int result) {
            return Differences(kit, Snapshot(folder)) + (result == 1 ? Differences(opened, Snapshot(samples)) : "");
        },
        [&] {
            Restore(folder, kit);
            makeUserVoiceOpenDatFile(dat.c_str());
        });
}

// The opener builds the new Samples/ beside the previous one and swaps them
// only when it is complete: a failure anywhere leaves the previous samples.
TEST_P(FaultInjection, AnOpenKeepsThePreviousSamples)
{
    ASSERT_EQ(makeUserVoiceOpenDatFile(dat.c_str()), 1) << MessageLog();
    const Tree opened = Snapshot(samples);
    WalkFaults(
        GetParam(), [&] { return makeUserVoiceOpenDatFile(dat.c_str()); },
        [&](int) { return Differences(opened, Snapshot(samples)); }, [&] { makeUserVoiceOpenDatFile(dat.c_str()); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultInjection, ::testing::Values(kFileKinds, unsigned(platform::fault::Allocation)),
                         [](const ::testing::TestParamInfo<unsigned>& kinds) {
                             return kinds.param == kFileKinds ? "FileCalls" : "Allocations";
                         });

} // namespace
