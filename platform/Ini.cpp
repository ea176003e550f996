#include "platform/Ini.h"

#include "platform/File.h"

#include <strings.h>

namespace platform {
namespace {

std::string_view trimBlanks(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

bool IniFile::load(const std::string& path)
{
    m_sections.clear();
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes))
        return false;
    parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

void IniFile::parse(std::string_view text)
{
    m_sections.clear();
    // Editors that save UTF-8 may put a byte order mark in front; it would
    // otherwise hide the first section header.
    size_t begin = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (begin < text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trimBlanks(text.substr(begin, end - begin));
        begin = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The name runs to the last ']' of the line, or to its end.
            std::string_view name = line.substr(1);
            size_t close = name.rfind(']');
            if (close != std::string_view::npos)
                name = name.substr(0, close);
            m_sections.push_back({std::string(trimBlanks(name)), {}});
            continue;
        }
        if (m_sections.empty())
            continue; // lines before the first section belong to none
        Entry entry;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.key = std::string(line);
        } else {
            entry.key = std::string(trimBlanks(line.substr(0, equals)));
            entry.value = std::string(trimBlanks(line.substr(equals + 1)));
            entry.hasEquals = true;
        }
        m_sections.back().entries.push_back(std::move(entry));
    }
}

const IniFile::Section* IniFile::find(const std::string& section) const
{
    for (const Section& candidate : m_sections)
        if (sameName(candidate.name, section))
            return &candidate;
    return nullptr;
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const Section& section : m_sections)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> IniFile::sectionEntries(const std::string& section) const
{
    std::vector<std::string> entries;
    if (const Section* found = find(section)) {
        entries.reserve(found->entries.size());
        for (const Entry& entry : found->entries)
            entries.push_back(entry.hasEquals ? entry.key + "=" + entry.value : entry.key);
    }
    return entries;
}

bool IniFile::value(const std::string& section, const std::string& key, std::string& out) const
{
    out.clear();
    const Section* found = find(section);
    if (!found)
        return false;
    for (const Entry& entry : found->entries) {
        if (!sameName(entry.key, key))
            continue;
        out = entry.value;
        if (out.size() >= 2 && out.front() == '"' && out.back() == '"')
            out = out.substr(1, out.size() - 2);
        return true;
    }
    return false;
}

} // namespace platform
