// The sound bank decomposer on a voice bin of the input bytes, in memory;
// its output folder is emptied before every run.
#include "voxbank/reader/DecompVoiceBin.h"

#include "FuzzSupport.h"

#include <memory>

namespace {

CDecompVoiceBin& TheDecomposer()
{
    static const std::unique_ptr<CDecompVoiceBin> decomposer = std::make_unique<CDecompVoiceBin>();
    return *decomposer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    TheDecomposer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string out = fuzz::AppFolder() + "Samples/";
    platform::deleteFolderRecursive(out);
    platform::createFolder(out);
    CDecompVoiceBin& decomposer = TheDecomposer();
    decomposer.Reset();
    decomposer.m_strOutFolder = out;
    decomposer.DecompVoiceBin(data, size);
    return 0;
}
