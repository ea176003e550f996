// The stereo splitter on a file made of the input bytes; the halves it
// writes are removed after every run.
#include "voxbank/tools/SplitStereo.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::AppFolder() + "stereo.wav";
    fuzz::WriteInput(path, data, size);
    SplitStereoWavFile(path.c_str());
    platform::removeFile(StereoHalfPath(path, false));
    platform::removeFile(StereoHalfPath(path, true));
    return 0;
}
