#include "voxbank/builder/MakeUserVoice.h"

// Data file container not built yet.
int CMakeUserVoice::WriteVoiceParams(std::string, platform::BinaryFile&) { return 0; }
int CMakeUserVoice::AddHdrInfo(platform::BinaryFile&) { return 0; }
void CMakeUserVoice::InitHdrParam(const uint8_t*) {}
void CMakeUserVoice::WriteFileHdrInfo(platform::BinaryFile&) {}
void CMakeUserVoice::WriteDataHdrInfo(platform::BinaryFile&) {}
std::string CMakeUserVoice::GetConfigureFileByID(int, int, int, int) { return {}; }
int CMakeUserVoice::WriteConfigureFile(platform::BinaryFile&, std::string) { return 0; }
int CMakeUserVoice::CheckDatFile(std::string) { return 0; }
