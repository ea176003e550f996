#include "voxbank/builder/MakeUserVoice.h"

// Sound bank compiler not built yet.
int CMakeUserVoice::WriteSoundBank(platform::BinaryFile&) { return 0; }
int CMakeUserVoice::MakeSoundBank(std::string) { return 0; }
int CMakeUserVoice::MakeInstrumentFile(int, const std::vector<std::string>&) { return 0; }
int CMakeUserVoice::CreateInstrumentListFile(std::string) { return 0; }
int CMakeUserVoice::GetSampleInfoFromInsFile(std::string) { return 0; }
int CMakeUserVoice::GetSampleDataInfo(std::string, int32_t&, uint32_t&, uint32_t&, uint32_t&) { return 0; }
int CMakeUserVoice::ModifySampleList(std::string, std::string, uint32_t) { return 0; }
int CMakeUserVoice::Insert2SampleList(std::unique_ptr<SAMPLE_INFO2>, int position) { return position; }
int CMakeUserVoice::IsCanPair(uint32_t, uint32_t&) { return 0; }
int CMakeUserVoice::WriteTempSampleFile() { return 0; }
int64_t CMakeUserVoice::FindSampleAddrInTempSampleFile(std::string) { return -1; }
int CMakeUserVoice::FindSampleHLInTempSampleFile(std::string) { return -1; }
int CMakeUserVoice::WriteTempSampleFile2Bank(platform::BinaryFile&) { return 0; }
int CMakeUserVoice::WriteMidiMappingTable(platform::BinaryFile&) { return 0; }
void CMakeUserVoice::SortNormalIns() {}
int CMakeUserVoice::ReSeekOffsetsInMidiMap(platform::BinaryFile&) { return 0; }
int CMakeUserVoice::IsLastInsInDrumset(int, std::string) { return 0; }
int CMakeUserVoice::GetDrmsetInsCnt(std::string) { return 0; }
void CMakeUserVoice::GetDrmsetExclusiveNo(std::vector<uint32_t>& numbers, std::string) { numbers.clear(); }
void CMakeUserVoice::GetDrmsetExclusivePitchs(std::vector<uint32_t>& notes, std::string, int) { notes.clear(); }
int64_t CMakeUserVoice::GetAllInsFileSize() { return -1; }
int CMakeUserVoice::WriteOneInsFile(platform::BinaryFile&, uint32_t, std::string) { return 0; }
