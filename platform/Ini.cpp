#include "platform/Ini.h"

#include "platform/Riff.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

namespace platform {
namespace {

// Where the line at begin ends (its CR or LF), or text.size(). Searched
// for one byte at a time in short stretches: find_first_of with a set of two
// searches that set once per byte, and a search of the whole rest for LF
// would read a file of CR line ends once per line.
size_t lineEnd(std::string_view text, size_t begin)
{
    constexpr size_t kStretch = 128;
    for (size_t at = std::min(begin, text.size()); at < text.size(); at += kStretch) {
        const char* const start = text.data() + at;
        const size_t stretch = std::min(kStretch, text.size() - at);
        const void* lf = std::memchr(start, '\n', stretch);
        const size_t beforeLf = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : stretch;
        if (const void* cr = std::memchr(start, '\r', beforeLf))
            return at + static_cast<size_t>(static_cast<const char*>(cr) - start);
        if (lf)
            return at + beforeLf;
    }
    return text.size();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimBlanks(std::string_view text)
{
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool sameName(std::string_view a, std::string_view b)
{
    // An empty view may have no data at all, which strncasecmp must not see.
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// A hash that names sameName() takes for one share: each byte folded as
// strncasecmp folds it.
uint32_t foldedHash(std::string_view name)
{
    uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
    return hash;
}

// Calls visit(trimmed line) for each line of text that is neither blank nor
// a comment, until it returns true.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = lineEnd(text, begin);
        std::string_view line = trimBlanks(text.substr(begin, end - begin));
        begin = end + 1;
        if (!line.empty() && line.front() != ';' && visit(line))
            return;
    }
}

// Offsets of the index are 32 bits wide.
constexpr uint64_t kLargestText = std::numeric_limits<uint32_t>::max();

} // namespace

bool IniFile::load(const std::string& path)
{
    FileByteSource source;
    if (!source.open(path, false)) {
        clear();
        return false;
    }
    return read(source);
}

bool IniFile::read(ByteSource& source)
{
    clear();
    const uint64_t size = source.size();
    if (size > kLargestText)
        return false;
    std::string text;
    try {
        text.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t done = 0; done < text.size();) {
        size_t count = source.readAt(done, text.data() + done, text.size() - done);
        if (count == 0)
            return false;
        done += count;
    }
    return adopt(std::move(text));
}

void IniFile::parse(std::string_view text)
{
    clear();
    if (text.empty() || text.size() > kLargestText)
        return;
    try {
        adopt(std::string(text));
    } catch (const std::bad_alloc&) {
    }
}

void IniFile::clear()
{
    m_text = std::string();
    m_headers = std::vector<uint32_t>();
    m_names = std::vector<NameRef>();
    m_slots = std::vector<uint32_t>();
    m_indexed = false;
}

bool IniFile::adopt(std::string&& text)
{
    clear();
    m_text = std::move(text);
    // Editors that save UTF-8 may put a byte order mark in front; it would
    // otherwise hide the first section header.
    std::string_view all(m_text);
    if (all.starts_with("\xEF\xBB\xBF"))
        all.remove_prefix(3);
    // Counted first, so the index is allocated once at its final size.
    size_t headers = 0;
    forEachLine(all, [&](std::string_view line) {
        if (line.front() == '[')
            ++headers;
        return false;
    });
    try {
        m_headers.reserve(headers);
    } catch (const std::bad_alloc&) {
        clear();
        return false;
    }
    forEachLine(all, [&](std::string_view line) {
        if (line.front() == '[')
            m_headers.push_back(static_cast<uint32_t>(line.data() - m_text.data()));
        return false;
    });
    return true;
}

std::string_view IniFile::nameAt(size_t header) const
{
    std::string_view text(m_text);
    const size_t begin = m_headers[header] + 1;
    std::string_view name = text.substr(begin, lineEnd(text, begin) - begin);
    // The name runs to the last ']' of the line, or to its end.
    size_t close = name.rfind(']');
    if (close != std::string_view::npos)
        name = name.substr(0, close);
    return trimBlanks(name);
}

std::string_view IniFile::bodyOf(size_t header) const
{
    std::string_view text(m_text);
    size_t begin = lineEnd(text, m_headers[header]);
    size_t end = header + 1 < m_headers.size() ? m_headers[header + 1] : text.size();
    return text.substr(begin, end - begin);
}

std::string_view IniFile::nameOf(const NameRef& name) const
{
    return std::string_view(m_text).substr(name.at, name.size);
}

void IniFile::indexNames() const
{
    m_indexed = true;
    try {
        m_names.reserve(m_headers.size());
        for (size_t header = 0; header < m_headers.size(); ++header) {
            const std::string_view name = nameAt(header);
            m_names.push_back({static_cast<uint32_t>(name.data() - m_text.data()), static_cast<uint32_t>(name.size())});
        }
        // Half full at most, so a probe meets a free slot soon.
        m_slots.assign(std::bit_ceil(2 * m_headers.size()), 0);
    } catch (const std::bad_alloc&) {
        // Without memory for the index every look-up walks the headers.
        m_names = std::vector<NameRef>();
        m_slots = std::vector<uint32_t>();
        return;
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t header = 0; header < m_headers.size(); ++header) {
        const std::string_view name = nameOf(m_names[header]);
        for (size_t slot = foldedHash(name) & mask;; slot = (slot + 1) & mask) {
            if (m_slots[slot] == 0) {
                m_slots[slot] = static_cast<uint32_t>(header + 1);
                break;
            }
            // A name met again keeps its first section.
            if (sameName(nameOf(m_names[m_slots[slot] - 1]), name))
                break;
        }
    }
}

bool IniFile::find(const std::string& section, std::string_view& body) const
{
    if (!m_indexed)
        indexNames();
    if (m_headers.empty())
        return false;
    if (m_slots.empty()) {
        for (size_t header = 0; header < m_headers.size(); ++header) {
            if (sameName(nameAt(header), section)) {
                body = bodyOf(header);
                return true;
            }
        }
        return false;
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = foldedHash(section) & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        const size_t header = m_slots[slot] - 1;
        if (sameName(nameOf(m_names[header]), section)) {
            body = bodyOf(header);
            return true;
        }
    }
    return false;
}

template <typename Visit>
void IniFile::forEachEntry(std::string_view body, Visit visit)
{
    forEachLine(body, [&](std::string_view line) {
        Entry entry;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            entry.key = line;
        } else {
            entry.key = trimBlanks(line.substr(0, equals));
            entry.value = trimBlanks(line.substr(equals + 1));
            entry.hasEquals = true;
        }
        return visit(entry);
    });
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_headers.size());
    for (size_t header = 0; header < m_headers.size(); ++header)
        names.emplace_back(nameAt(header));
    return names;
}

size_t IniFile::entryCount(const std::string& section) const
{
    size_t count = 0;
    std::string_view body;
    if (find(section, body))
        forEachEntry(body, [&](const Entry&) {
            ++count;
            return false;
        });
    return count;
}

std::vector<std::string> IniFile::sectionEntries(const std::string& section) const
{
    std::vector<std::string> entries;
    std::string_view body;
    if (find(section, body)) {
        forEachEntry(body, [&](const Entry& entry) {
            std::string text(entry.key);
            if (entry.hasEquals)
                text.append("=").append(entry.value);
            entries.push_back(std::move(text));
            return false;
        });
    }
    return entries;
}

bool IniFile::value(const std::string& section, const std::string& key, std::string& out) const
{
    out.clear();
    std::string_view body;
    if (!find(section, body))
        return false;
    bool found = false;
    forEachEntry(body, [&](const Entry& entry) {
        if (!sameName(entry.key, key))
            return false;
        std::string_view text = entry.value;
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        out = text;
        found = true;
        return true;
    });
    return found;
}

} // namespace platform
