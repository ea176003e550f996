#include "voxbank/common/Utilities.h"

#include "platform/AppFolder.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

const char* const kNoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

int PitchOfLetter(char letter)
{
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

std::string TwoDigits(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.*d", width, value);
    return text;
}

} // namespace

std::string GetModulePath() { return platform::executablePath(); }

std::string GetModuleFolder() { return platform::applicationFolder(); }

std::string GetModuleBaseName() { return FileTitleOf(GetModulePath()); }

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

bool HasSeparator(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

std::string FileNameOf(const std::string& path)
{
    size_t separator = LastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FileTitleOf(const std::string& path)
{
    std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string FolderOf(const std::string& path)
{
    size_t separator = LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

void FindFilesByExt(const char* folder, const char* ext, std::vector<std::string>& out)
{
    // A trailing backslash is a separator; the listed paths join with '/'.
    std::string base = folder ? folder : "";
    if (!base.empty() && base.back() == '\\')
        base.back() = '/';
    out = platform::listFilesWithExtension(base, ext ? ext : "");
}

void SplitByComma(std::string_view text, std::vector<std::string_view>& out)
{
    out.clear();
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (out.empty() || start < text.size())
        out.push_back(text.substr(start));
}

void SplitByComma(const char* text, std::vector<std::string>& out)
{
    std::vector<std::string_view> fields;
    SplitByComma(std::string_view(text ? text : ""), fields);
    out.assign(fields.begin(), fields.end());
}

int IsIntegerString(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    if (*p == '-')
        ++p;
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    return 1;
}

uint32_t StrToUInt(const char* text)
{
    // Standard unsigned conversion with 32-bit limits: blanks, an optional
    // sign (minus negates modulo 2^32), digits up to the first non-digit,
    // and saturation at 4,294,967,295.
    if (!text)
        return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

int NoteNameToNumber(const char* name)
{
    std::string text = name ? name : "";
    if (text.size() < 2 || text.size() > 4)
        return -1;
    if (!IsIntegerString(text.substr(text.size() - 1).c_str()))
        return -1;
    int accidental = text[1] == '#' ? 1 : text[1] == 'b' ? -1 : 0;
    int pitch = PitchOfLetter(text[0]);
    if (pitch < 0)
        return -1;
    size_t octaveLength = text.size() - 1 - (accidental != 0 ? 1 : 0);
    auto octave = static_cast<int32_t>(StrToUInt(text.substr(text.size() - octaveLength).c_str()));
    int64_t note = pitch + accidental + 12 * (static_cast<int64_t>(octave) + 1);
    if (note < 0 || note > 127)
        return -1;
    return static_cast<int>(note);
}

std::string NoteNumberToName(uint8_t note) { return kNoteNames[note % 12] + std::to_string(note / 12 - 1); }

std::string GetDateString(std::string& month, std::string& day, std::string& year)
{
    platform::LocalDate today = platform::localDate();
    month = TwoDigits(today.month, 2);
    day = TwoDigits(today.day, 2);
    year = TwoDigits(today.year, 4);
    return month + "-" + day + "-" + year;
}

int DeleteFolder(std::string folder)
{
    // A trailing separator of either kind names the same folder.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (folder.empty())
        return 0;
    std::string target = platform::canonicalPath(folder);
    if (target.empty() || target == "/")
        return 0;
    std::string application = platform::canonicalPath(GetModuleFolder());
    if (!application.empty() && target == application)
        return 0;
    return platform::deleteFolderRecursive(folder) ? 1 : 0;
}

void ShowMessage(const std::string& text, unsigned int type)
{
    platform::showMessageBox(GetModuleBaseName(), text, type);
}

namespace {

int Report(const std::string& text, unsigned int type)
{
    ShowMessage(text, type);
    return 0;
}

} // namespace

int ReportError(const std::string& text) { return Report(text, platform::kBoxError); }

int ReportNotice(const std::string& text) { return Report(text, platform::kBoxInformation); }

int ReportErrorCaptioned(const std::string& caption, const std::string& text)
{
    platform::showMessageBox(caption, text, platform::kBoxError);
    return 0;
}

void ShowAppMessage(const std::string& text)
{
    platform::showMessageBox(GetModuleBaseName(), text, platform::kBoxPlain);
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string ToLower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text, const char* blanks)
{
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}
