// samplescope render on the input as a WAV file: the first bytes choose the
// picture's size, channels, time range and bands (the editor's picture) or
// the overview's size; the picture goes to a PNG file, which a success
// leaves in place and a refusal does not make.
#include "samplescope.h"

#include "FuzzSupport.h"

namespace {

SamplescopeRenderOptions OptionsFrom(fuzz::Choices& choices)
{
    SamplescopeRenderOptions options{};
    samplescopeDefaultRenderOptions(&options);
    options.width = static_cast<int>(choices.between(0, 400));
    options.height = static_cast<int>(choices.between(0, 200));
    options.channels = static_cast<int>(choices.take(1) % 5);
    options.startSeconds = static_cast<double>(choices.take(2)) / 1000.0 - 1.0;
    options.endSeconds = static_cast<double>(choices.take(2)) / 1000.0 - 1.0;
    options.bands = static_cast<int>(choices.take(1) % 5);
    options.background = choices.take(3);
    options.peakColour = choices.take(3);
    return options;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::AppFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Choices choices(data, size);
    const bool editor = (choices.take(1) & 1) == 0;
    const SamplescopeRenderOptions options = OptionsFrom(choices);
    const std::string wav = fuzz::AppFolder() + "input.wav", png = fuzz::AppFolder() + "picture.png";
    fuzz::WriteInput(wav, choices.rest(), choices.restSize());
    platform::removeFile(png);
    const int drawn = editor ? samplescopeRenderPicture(wav.c_str(), png.c_str(), &options)
                             : samplescopeRenderFile(wav.c_str(), png.c_str(), options.width, options.height);
    fuzz::Require(platform::pathExists(png) == (drawn == 1));
    return 0;
}
