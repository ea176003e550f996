#include "voxbank/reader/DecompVoiceBin.h"

// Decomposer not built yet.
CDecompVoiceBin::CDecompVoiceBin() = default;
CDecompVoiceBin::~CDecompVoiceBin() = default;
void CDecompVoiceBin::Reset()
{
    m_dwBaseAddr = 0x810000;
    m_strOutFolder.clear();
}
int CDecompVoiceBin::DecompVoiceBin(std::string) { return 0; }
