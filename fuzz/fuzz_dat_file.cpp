// The data file checker and opener on the input bytes, in memory.
#include "voxbank/reader/CheckDatFile.h"
#include "voxbank/reader/DataFileOpener.h"

#include "FuzzSupport.h"

#include <memory>

namespace {

// Large; made once and reused like the library's own global object.
struct Opener {
    Voices voices{};
    CDecompVoiceBin decomposer;
};

Opener& TheOpener()
{
    static const std::unique_ptr<Opener> opener = std::make_unique<Opener>();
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
    const std::string name = fuzz::AppFolder() + "input.dat";
    const std::span<const uint8_t> file(data, size);
    Opener& opener = TheOpener();
    CheckDataFile(file, name);
    DataFileOpener(opener.voices, opener.decomposer).Open(file, name);
    return 0;
}
