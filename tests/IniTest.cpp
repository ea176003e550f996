#include "TestSupport.h"

#include "platform/Ini.h"
#include "platform/Riff.h"
#include "voxbank/builder/Ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace testing_support;
using Strings = std::vector<std::string>;

TEST(IniFile, SectionsEntriesAndComments)
{
    platform::IniFile ini;
    ini.parse("stray=before any section\r\n"
              "[ Kick ]\r\n"
              "1 = a , b \r\n"
              "; a comment\r\n"
              "   ;indented comment\r\n"
              "\r\n"
              "\t \r\n"
              "novalue\r\n"
              " = starts with equals\r\n"
              "  [Snare] trailing\n"
              "2=x\n"
              "[kick]\n"
              "1=second kick\n"
              "[Open\n"
              "k=v");
    EXPECT_EQ(ini.sectionNames(), (Strings{"Kick", "Snare", "kick", "Open"}));
    EXPECT_EQ(ini.sectionEntries("KICK"), (Strings{"1=a , b", "novalue", "=starts with equals"}))
        << "first section of the name wins";
    EXPECT_EQ(ini.sectionEntries("missing"), Strings{});
    EXPECT_EQ(ini.sectionCount(), 4u);
    EXPECT_EQ(ini.entryCount("kick"), 3u);
    EXPECT_EQ(ini.entryCount("Snare"), 1u);
    EXPECT_EQ(ini.entryCount("missing"), 0u);
    EXPECT_EQ(ini.sectionEntries("open"), Strings{"k=v"}) << "last line without line end";
    platform::IniFile marked;
    marked.parse("\xEF\xBB\xBF[First]\nk=v\n");
    EXPECT_EQ(marked.sectionNames(), Strings{"First"}) << "byte order mark";

    std::string value = "stale";
    EXPECT_TRUE(ini.value("kick", "1", value));
    EXPECT_EQ(value, "a , b");
    EXPECT_TRUE(ini.value("Kick", "NOVALUE", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(ini.value("Kick", "2", value));
    EXPECT_FALSE(ini.value("None", "1", value));
    EXPECT_EQ(value, "");
}

// Repeated sections and keys: the first in file order answers, a bare line
// counts as a key without a value, and a section that comes again adds
// nothing to the first of its name, even when that one is empty.
TEST(IniFile, RepeatedSectionsAndKeysAnswerWithTheFirst)
{
    const struct {
        const char* name;
        std::string text;
        std::string section, key;
        bool found;
        std::string value;
        Strings entries; // of section
    } rows[] = {
        {"key in other letters", "[A]\nk=1\nK=2\n", "a", "K", true, "1", {"k=1", "K=2"}},
        {"bare line before the key", "[A]\nk\nk=2\n", "A", "k", true, "", {"k", "k=2"}},
        {"empty value before the key", "[A]\nk =\nk=2\n", "A", "k", true, "", {"k=", "k=2"}},
        {"blanks around a key", "[A]\n k  = 1 \nk=2\n", "A", "k", true, "1", {"k=1", "k=2"}},
        {"empty key", "[A]\n=x\n = y\n", "A", "", true, "x", {"=x", "=y"}},
        {"commented key", "[A]\n;k=0\nk=1\n", "A", "k", true, "1", {"k=1"}},
        {"key before any section", "k=0\n[A]\nk=1\n", "A", "k", true, "1", {"k=1"}},
        {"section again later", "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4\n", "A", "k", true, "1", {"k=1"}},
        {"key only in the later section", "[A]\nk=1\n[B]\n[a]\nj=4\n", "a", "j", false, "", {"k=1"}},
        {"empty first section", "[A]\n[a]\nk=v\n", "A", "k", false, "", {}},
        {"names trimmed and cut at the last bracket",
         "[ A ] x\nk=1\n[A]\nk=2\n[A]]\nk=3\n",
         "A",
         "k",
         true,
         "1",
         {"k=1"}},
        {"a bracket inside the name", "[A]\nk=1\n[A]]\nk=3\n", "A]", "k", true, "3", {"k=3"}},
        {"prefix of a name", "[Ab]\nk=1\n[A]\nk=2\n", "A", "k", true, "2", {"k=2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::IniFile ini;
        ini.parse(row.text);
        std::string value = "stale";
        EXPECT_EQ(ini.value(row.section, row.key, value), row.found);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(ini.sectionEntries(row.section), row.entries);
        EXPECT_EQ(ini.entryCount(row.section), row.entries.size());
    }
}

TEST(IniFile, QuotesLongLinesAndLineEnds)
{
    const std::string longValue(70000, 'v');
    const std::pair<std::string, std::string> cases[] = {
        {"k=\"quoted value\"", "quoted value"},
        {"k=  \" inner blanks stay \"  ", " inner blanks stay "},
        {"k=\"\"", ""},
        {"k=\"", "\""},
        {"k=\"only left", "\"only left"},
        {"k=\"\"twice\"\"", "\"twice\""},
        {"k=a=b", "a=b"},
        {"k=" + longValue, longValue},
        {"k=first\nk=second", "first"},
    };
    for (const auto& [body, expected] : cases) {
        for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
            platform::IniFile ini;
            std::string text = "[s]" + std::string(lineEnd) + body + lineEnd;
            ini.parse(text);
            std::string value;
            ASSERT_TRUE(ini.value("S", "K", value)) << body.substr(0, 30);
            EXPECT_EQ(value, expected) << body.substr(0, 30);
        }
    }
}

// Many sections, names repeated in other letters, names that are prefixes
// of others and empty names: every look-up finds the first section of its
// name, as a walk of the headers in file order does.
TEST(IniFile, LookUpsAmongManySectionsFindTheFirstOfEachName)
{
    const Strings names{"Kick", "kick", "KICK", "kick2", "Kic", "", "Snare", "sNARE", "a", "A", "b", "v000", "V000"};
    std::string text;
    Strings order;
    uint32_t seed = 7;
    for (int i = 0; i < 1500; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::string& name = names[(seed >> 8) % names.size()];
        order.push_back(name);
        text += (i % 3 == 0 ? "[ " + name + " ]\r\n" : "[" + name + "]\n") + "id=" + std::to_string(i) + "\n";
    }
    platform::IniFile ini;
    ini.parse(text);
    ASSERT_EQ(ini.sectionNames(), order);
    auto lower = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    for (const std::string& asked : Strings{"KICK", "Kick2", "kic", "", "snare", "A", "B", "v000", "ki", "kick "}) {
        const auto first = std::find_if(order.begin(), order.end(),
                                        [&](const std::string& name) { return lower(name) == lower(asked); });
        std::string value = "stale";
        if (first == order.end()) {
            EXPECT_FALSE(ini.value(asked, "ID", value)) << asked;
            EXPECT_EQ(ini.entryCount(asked), 0u) << asked;
            continue;
        }
        ASSERT_TRUE(ini.value(asked, "ID", value)) << asked;
        EXPECT_EQ(value, std::to_string(first - order.begin())) << asked;
        EXPECT_EQ(ini.sectionEntries(asked), Strings{"id=" + value}) << asked;
    }
}

TEST(IniFile, ReadsAByteSourceWholeOrNotAtAll)
{
    const std::string text = "[A]\r\nk=\"v\"\r\n[B]\r\n";
    platform::MemoryByteSource bytes(std::vector<uint8_t>(text.begin(), text.end()));
    platform::IniFile ini;
    ASSERT_TRUE(ini.read(bytes));
    EXPECT_EQ(ini.sectionNames(), (Strings{"A", "B"}));
    std::string value;
    EXPECT_TRUE(ini.value("a", "K", value));
    EXPECT_EQ(value, "v");

    // A source that gives fewer bytes than it holds leaves nothing behind.
    struct ShortSource : platform::ByteSource {
        uint64_t size() const override { return 100; }
        size_t readAt(uint64_t offset, void* buffer, size_t count) override
        {
            if (offset >= 10)
                return 0;
            std::memset(buffer, '[', std::min<size_t>(count, 10 - offset));
            return std::min<size_t>(count, 10 - offset);
        }
        bool writeAt(uint64_t, const void*, size_t) override { return false; }
        bool writable() const override { return false; }
    } cut;
    EXPECT_FALSE(ini.read(cut));
    EXPECT_EQ(ini.sectionCount(), 0u);
    EXPECT_FALSE(ini.value("a", "k", value));
}

TEST(CIni, ReadsTheFileAndTreatsAMissingOneAsEmpty)
{
    std::string path = ScratchFolder() + "list.ini";
    WriteTextFile(path, "[Voice A]\r\n1=16,44100\r\n a b = 2 \r\n=x\r\nlone\r\n[Voice B]\r\n");
    CIni ini(path);
    Strings names{"stale"};
    ini.GetSectionNames(names);
    EXPECT_EQ(names, (Strings{"Voice A", "Voice B"}));

    Strings entries;
    ini.GetSection("voice a", entries);
    EXPECT_EQ(entries, (Strings{"1=16,44100", "a b=2", "=x", "lone"}));
    EXPECT_EQ(ini.CountSectionEntries("VOICE A"), 4u);
    EXPECT_EQ(ini.CountSections(), 2u);
    Strings keys;
    ini.GetKeyNames("VOICE A", keys);
    EXPECT_EQ(keys, (Strings{"1", "a b"}));
    EXPECT_EQ(ini.GetValue("Voice A", "A B"), "2");
    EXPECT_EQ(ini.GetValue("Voice A", "9"), "");
    ini.GetSection("Voice B", entries);
    EXPECT_TRUE(entries.empty());

    CIni missing(ScratchFolder() + "absent.ini");
    missing.GetSectionNames(names);
    EXPECT_TRUE(names.empty());
    missing.GetKeyNames("x", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(missing.GetValue("x", "y"), "");
}
