// CIni: INI-file access as the voice list reader and the configure lookup
// use it. Sections and keys are matched without regard to case; the first
// occurrence wins; a missing file reads as empty.
#pragma once

#include "platform/Ini.h"

#include <string>
#include <vector>

class CIni {
public:
    explicit CIni(const std::string& path);
    // Over contents already read, for instance from bytes in memory.
    explicit CIni(platform::IniFile&& contents);
    virtual ~CIni();
    CIni(const CIni&) = delete;
    CIni& operator=(const CIni&) = delete;

    // All section names in file order (the output is emptied first).
    void GetSectionNames(std::vector<std::string>& names);
    // How many section names there are, without making them.
    size_t CountSections();
    // The raw entries (key=value lines) of one section.
    void GetSection(const std::string& section, std::vector<std::string>& entries);
    // How many entries GetSection would give, without copying them.
    size_t CountSectionEntries(const std::string& section);
    // The key names of one section in file order: each entry cut at its first
    // "=", blanks removed at both ends; entries without "=" or starting with
    // "=" are skipped.
    void GetKeyNames(const std::string& section, std::vector<std::string>& keys);
    // The value of one key, empty when missing; one pair of surrounding
    // double quotes is removed.
    std::string GetValue(const std::string& section, const std::string& key);

private:
    // The file is read once, on first use, and kept for the object's life.
    const platform::IniFile& File();

    std::string m_path;
    platform::IniFile m_file;
    bool m_loaded = false;
};
