// The members of CMakeUserVoice that hand their work to a stage: one call each.
#include "voxbank/builder/MakeUserVoice.h"

#include "voxbank/reader/CheckDatFile.h"
#include "voxbank/reader/DataFileOpener.h"

int CMakeUserVoice::CheckDatFile(std::string datFile) { return CheckDataFile(datFile); }

int CMakeUserVoice::OpenDatFile(std::string datFile)
{
    return DataFileOpener(VoiceTable, m_nTotalVoiceNo, m_nTotalSampleNo, m_DecompVoiceBin).Open(datFile);
}

int CMakeUserVoice::WriteSoundBank(platform::BinaryFile& datFile) { return m_SoundBank.WriteSoundBank(datFile); }
