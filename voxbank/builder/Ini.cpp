#include "voxbank/builder/Ini.h"

#include "voxbank/common/Utilities.h"

CIni::CIni(const std::string& path) : m_path(path) {}

CIni::CIni(platform::IniFile&& contents) : m_file(std::move(contents)), m_loaded(true) {}

CIni::~CIni() = default;

const platform::IniFile& CIni::File()
{
    if (!m_loaded) {
        m_file.load(m_path);
        m_loaded = true;
    }
    return m_file;
}

void CIni::GetSectionNames(std::vector<std::string>& names) { names = File().sectionNames(); }

size_t CIni::CountSections() { return File().sectionCount(); }

void CIni::GetSection(const std::string& section, std::vector<std::string>& entries)
{
    entries = File().sectionEntries(section);
}

size_t CIni::CountSectionEntries(const std::string& section) { return File().entryCount(section); }

void CIni::GetKeyNames(const std::string& section, std::vector<std::string>& keys)
{
    keys.clear();
    for (const std::string& entry : File().sectionEntries(section)) {
        size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        keys.push_back(Trim(entry.substr(0, equals)));
    }
}

std::string CIni::GetValue(const std::string& section, const std::string& key)
{
    std::string value;
    File().value(section, key, value);
    return value;
}
