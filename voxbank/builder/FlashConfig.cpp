#include "voxbank/builder/FlashConfig.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "voxbank/builder/Ini.h"
#include "voxbank/common/Utilities.h"

#include <cstdio>
#include <new>
#include <vector>

int32_t g_nFlashVID = 0;
int32_t g_nFlashPID1 = 0;
int32_t g_nFlashPID2 = 0;
int32_t g_nFlashPID3 = 0;

namespace {

// The database names a file inside Flash; a value that could lead out of
// that folder is not a configure file of ours.
bool IsPlainBaseName(const std::string& value) { return !HasSeparator(value) && value.find("..") == std::string::npos; }

// Lines of the configure file, each ended by one LF: a CR before an LF is
// dropped, a last line without LF gets one, a final LF opens no new line.
void AppendLines(std::vector<uint8_t>& section, const std::vector<uint8_t>& text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = begin;
        while (end < text.size() && text[end] != '\n')
            ++end;
        size_t cut = end;
        if (end < text.size() && cut > begin && text[cut - 1] == '\r')
            --cut;
        section.insert(section.end(), text.begin() + static_cast<std::ptrdiff_t>(begin),
                       text.begin() + static_cast<std::ptrdiff_t>(cut));
        section.push_back('\n');
        begin = end + 1;
    }
}

} // namespace

std::string FindConfigureFile(int vid, int pid1, int pid2, int pid3)
{
    char sectionText[16];
    char keyText[48];
    std::snprintf(sectionText, sizeof sectionText, "0x%.2X", static_cast<unsigned>(vid));
    std::snprintf(keyText, sizeof keyText, "0x%.4X,0x%.4X,0x%.4X", static_cast<unsigned>(pid1),
                  static_cast<unsigned>(pid2), static_cast<unsigned>(pid3));

    const std::string flashFolder = GetModuleFolder() + "Flash/";
    CIni database(flashFolder + "database.dat");
    std::vector<std::string> sections;
    database.GetSectionNames(sections);
    for (const std::string& section : sections) {
        if (!EqualsNoCase(section, sectionText))
            continue;
        std::vector<std::string> keys;
        database.GetKeyNames(section, keys);
        for (const std::string& key : keys) {
            if (!EqualsNoCase(key, keyText))
                continue;
            std::string value = database.GetValue(section, key);
            if (!IsPlainBaseName(value))
                return {};
            return flashFolder + value + ".ini";
        }
    }
    return {};
}

std::string ReadConfigureSection(const std::string& configureFile, std::vector<uint8_t>& section)
{
    section.clear();
    // Only reading follows, so the file is opened for reading: a configure
    // file installed read-only is still usable. A pipe or device in its place
    // could block or never end, so only a regular file is read.
    platform::BinaryFile source;
    if (!platform::isRegularFile(configureFile) || !source.open(configureFile, platform::BinaryFile::Mode::Read))
        return "Open configure file failed: " + configureFile;
    try {
        std::vector<uint8_t> text;
        uint8_t chunk[65536];
        for (size_t got; (got = source.read(chunk, sizeof chunk)) > 0;)
            text.insert(text.end(), chunk, chunk + got);
        // A read error also ends the loop; it must not pass for the end.
        if (text.size() != source.length())
            return "Read configure file failed: " + configureFile;
        section.reserve(text.size() + 1);
        AppendLines(section, text);
    } catch (const std::bad_alloc&) {
        section.clear();
        return "Allocate memory failed: " + configureFile;
    }
    return {};
}

int WriteConfigureSection(platform::BinaryFile& file, const std::string& configureFile)
{
    std::vector<uint8_t> section;
    const std::string failure = ReadConfigureSection(configureFile, section);
    if (!failure.empty())
        return ReportError(failure);
    return file.write(section) ? 1 : 0;
}
