// CDecompVoiceBin: takes a compiled sound bank apart into instrument files
// and WAV files.
#pragma once

#include <cstdint>
#include <string>

class CDecompVoiceBin {
public:
    CDecompVoiceBin();
    virtual ~CDecompVoiceBin();

    // Back to the initial state: base 0x810000, 44100 Hz, nothing listed.
    void Reset();
    int DecompVoiceBin(std::string binFile);

    uint32_t m_dwBaseAddr = 0x810000;
    std::string m_strOutFolder;
};
