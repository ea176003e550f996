// The data file report on the input bytes: every part read as far as it
// goes, then written out as text and as JSON.
#include "voxbank.h"

#include "FuzzSupport.h"

namespace {

void DiscardText(void*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::AppFolder() + "input.dat";
    fuzz::WriteInput(path, data, size);
    voxbankInspectDatFile(path.c_str(), 0, DiscardText, nullptr);
    voxbankInspectDatFile(path.c_str(), 1, DiscardText, nullptr);
    return 0;
}
