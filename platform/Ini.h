// INI files in the classic private-profile layout: "[name]" lines open a
// section, the non-blank lines under it are its entries, ';' at the start of
// a line makes it a comment. Names are compared without regard to case and
// the first occurrence wins, as the private-profile functions do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteSource;

// The text is kept as it was given, with the place of each section header;
// entries are found in it when asked for. A file of millions of short lines
// so takes little more than its own size. Sections are found by name through
// a hash index made at the first look-up, so a look-up does not grow with
// the number of sections; an IniFile is therefore used by one thread at a
// time.
class IniFile {
public:
    // Reads a file; a missing or unreadable file reads as empty (false).
    bool load(const std::string& path);
    // Reads every byte of source; false (and empty) when it cannot be read
    // whole or is 4 GiB or more.
    bool read(ByteSource& source);
    // Replaces the contents with the given text. Lines end at LF or CR; a
    // UTF-8 byte order mark at the start is skipped. A text of 4 GiB or more
    // reads as empty.
    void parse(std::string_view text);

    size_t sectionCount() const { return m_headers.size(); }
    // Every section header in file order, duplicates included.
    std::vector<std::string> sectionNames() const;
    // The number of entries of the first section of that name; 0 when the
    // section is missing.
    size_t entryCount(const std::string& section) const;
    // The entries of the first section of that name: "key=value" with blanks
    // around key and value removed, or the trimmed line when it has no '='.
    // Empty when the section is missing.
    std::vector<std::string> sectionEntries(const std::string& section) const;
    // The value of the first entry of that key in the first section of that
    // name, trimmed, with one pair of surrounding double quotes removed.
    // False (and out empty) when the section or the key is missing.
    bool value(const std::string& section, const std::string& key, std::string& out) const;

private:
    struct Entry {
        std::string_view key;   // trimmed text before the first '=' (whole line without '=')
        std::string_view value; // trimmed text after it
        bool hasEquals = false;
    };
    void clear();
    // Takes text over and finds its section headers; false (and empty) when
    // there is no memory for that.
    bool adopt(std::string&& text);
    std::string_view nameAt(size_t header) const;
    // The text under a section header, up to the next one.
    std::string_view bodyOf(size_t header) const;
    // The body of the first section of that name; false when there is none.
    bool find(const std::string& section, std::string_view& body) const;
    void indexNames() const;
    // Calls visit(entry) for each entry of body in order until it returns true.
    template <typename Visit>
    static void forEachEntry(std::string_view body, Visit visit);

    // A section's name as a place in the text, which stays valid when the
    // object (and with it a short text) moves.
    struct NameRef {
        uint32_t at = 0;
        uint32_t size = 0;
    };
    std::string_view nameOf(const NameRef& name) const;

    std::string m_text;
    // Offset of the '[' of each header line. 32 bits keep the index within
    // twice the text even for a file of nothing but "[\n" lines.
    std::vector<uint32_t> m_headers;
    // Made by the first find(): each header's name, and a hash table of
    // header numbers plus one (0 free) by name without regard to case that
    // holds the first header of each name.
    mutable std::vector<NameRef> m_names;
    mutable std::vector<uint32_t> m_slots;
    mutable bool m_indexed = false;
};

} // namespace platform
