// The heap a voice list takes while it is read, counted through this
// program's own operator new: a sanitizer lifts any address-space bound, yet
// every allocation still passes through here.
#include "TestSupport.h"

#include "voxbank/builder/VoiceList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>

using namespace testing_support;

namespace {

std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

void Count(void* block)
{
    const size_t now = g_inUse += malloc_usable_size(block);
    size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void Uncount(void* block)
{
    if (block)
        g_inUse -= malloc_usable_size(block);
}

} // namespace

void* operator new(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    Count(block);
    return block;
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
void operator delete(void* block) noexcept
{
    Uncount(block);
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
#pragma GCC diagnostic pop

namespace {

std::string Repeat(const std::string& line, size_t times)
{
    std::string text;
    text.reserve(line.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += line;
    return text;
}

// The most heap above what was in use before that reading the list takes.
size_t PeakWhileReading(const std::string& list, int& result)
{
    auto table = std::make_unique<Voices>();
    int32_t voices = 0, samples = 0;
    ClearMessages();
    const size_t before = g_inUse.load();
    g_peak = before;
    result = ReadVoiceList(list, *table, voices, samples);
    return g_peak.load() - before;
}

} // namespace

TEST(VoiceListMemory, MillionsOfShortLinesTakeASmallMultipleOfTheList)
{
    const size_t lines = 5'000'000;
    const std::string format = "Invalid temp list file format.";
    const std::string range = "The number of user voice is out of range.";
    const struct {
        const char* name;
        std::string text;
        int result;
        std::string message; // empty: none
    } cases[] = {
        {"key and value", "[v]\n" + Repeat("a=b\n", lines), 0, format},
        {"key and value, CRLF", "[v]\r\n" + Repeat("a=b\r\n", lines), 0, format},
        {"key and value, CR", "[v]\r" + Repeat("a=b\r", lines), 0, format},
        {"empty keys", "[v]\n" + Repeat("=\n", lines), 0, format},
        {"lines without a key", "[v]\n" + Repeat("a\n", lines), 0, format},
        {"comments", "[v]\n" + Repeat(";\n", lines), 1, ""},
        {"lines before any section", Repeat("a=b\n", lines) + "[v]\n", 1, ""},
        {"section headers", Repeat("[a]\n", lines), 0, range},
        {"empty section headers", Repeat("[\n", lines), 0, range},
        {"sections of one entry", Repeat("[a]\n=\n", lines / 2), 0, range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = ScratchFolder() + "short-lines.lst";
        WriteTextFile(list, c.text);
        int result = -1;
        const size_t peak = PeakWhileReading(list, result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(MessageTexts(), c.message.empty() ? std::vector<std::string>{} : std::vector{c.message});
        std::printf("%-28s list %5.1f MB, peak heap %6.1f MB\n", c.name, c.text.size() / 1e6, peak / 1e6);
        EXPECT_LE(peak, 3 * c.text.size() + (1u << 20));
    }
}
