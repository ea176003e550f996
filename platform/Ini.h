// INI files in the classic private-profile layout: "[name]" lines open a
// section, the non-blank lines under it are its entries, ';' at the start of
// a line makes it a comment. Names are compared without regard to case and
// the first occurrence wins, as the private-profile functions do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    // Reads a file; a missing or unreadable file reads as empty (false).
    bool load(const std::string& path);
    // Replaces the contents with the given text. Lines end at LF or CR; a
    // UTF-8 byte order mark at the start is skipped.
    void parse(std::string_view text);

    // Every section header in file order, duplicates included.
    std::vector<std::string> sectionNames() const;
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
        std::string key;   // trimmed text before the first '=' (whole line without '=')
        std::string value; // trimmed text after it
        bool hasEquals = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* find(const std::string& section) const;

    std::vector<Section> m_sections;
};

} // namespace platform
