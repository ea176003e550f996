#include "voxbank/builder/MakeUserVoice.h"

// Data file opening not built yet.
int CMakeUserVoice::OpenDatFile(std::string) { return 0; }
std::string CMakeUserVoice::GetNewSampleName(std::string, int&, int&) { return {}; }
int CMakeUserVoice::ModifyNewSampleInfo(std::string, int, int) { return 0; }
void CMakeUserVoice::restore_wav(std::string) {}
