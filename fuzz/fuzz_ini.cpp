// The INI reader on text in memory, asked for every section and key it
// reports.
#include "platform/Ini.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::IniFile ini;
    ini.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> sections = ini.sectionNames();
    for (size_t i = 0; i < sections.size() && i < 64; ++i) {
        for (const std::string& entry : ini.sectionEntries(sections[i])) {
            std::string value;
            ini.value(sections[i], entry.substr(0, entry.find('=')), value);
        }
    }
    std::string value;
    ini.value("", "", value);
    return 0;
}
