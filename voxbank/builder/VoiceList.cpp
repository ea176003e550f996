#include "voxbank/builder/MakeUserVoice.h"

// Voice list reader not built yet.
int CMakeUserVoice::ReadLstFile(std::string) { return 0; }
int CMakeUserVoice::GetAllSampleInfos() { return 0; }
