// The data file opener and checker on a file made of the input bytes.
#include "voxbank/builder/MakeUserVoice.h"

#include "FuzzSupport.h"

#include <memory>

namespace {

CMakeUserVoice& TheOpener()
{
    // Large; made once and reused like the library's own global object.
    static const std::unique_ptr<CMakeUserVoice> opener = std::make_unique<CMakeUserVoice>();
    return *opener;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    TheOpener();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::AppFolder() + "input.dat";
    fuzz::WriteInput(path, data, size);
    CMakeUserVoice& opener = TheOpener();
    opener.CheckDatFile(path);
    opener.OpenDatFile(path);
    return 0;
}
