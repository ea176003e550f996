#include "voxbank/builder/Ini.h"

// INI reader not built yet: every file reads as empty.
CIni::CIni(const std::string& path) : m_path(path) {}
CIni::~CIni() = default;
void CIni::GetSectionNames(std::vector<std::string>& names) { names.clear(); }
void CIni::GetSection(const std::string&, std::vector<std::string>& entries) { entries.clear(); }
void CIni::GetKeyNames(const std::string&, std::vector<std::string>& keys) { keys.clear(); }
std::string CIni::GetValue(const std::string&, const std::string&) { return {}; }
