// A C++ host with a player object of its own: a class derived from
// CWavePlay plays a file to its end into an offscreen view and reports what
// it played and drew.
//
//   cpp_player FILE.wav [OUTPUT]
//
// OUTPUT is what samplescopeSetOutput takes ("wav:heard.wav", "null", ...).
#include <samplescope/CWavePlay.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

class ReportingPlayer : public CWavePlay {
public:
    // Plays the whole file; false when it could not start. A pass that
    // started has a device, open until Stop, however quickly it ended.
    bool PlayToEnd(const std::string& path)
    {
        Play(path);
        if (!m_hWaveOut)
            return false;
        while (IsPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }

    // The format read by the open: a member that a derived class reaches.
    int Channels() const { return m_wfx.nChannels; }

    // Pixels of the view's last picture in the waveform's colour.
    int WavePixels() const
    {
        platform::Raster picture;
        if (!CopyPicture(picture))
            return -1;
        platform::Colour back, wave, text, grid;
        GetColors(back, wave, text, grid);
        int count = 0;
        for (uint32_t pixel : picture.pixels())
            count += pixel == platform::pixelOf(wave);
        return count;
    }
};

static void PrintMessage(void*, const char* caption, const char* text, unsigned int)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: cpp_player FILE.wav [OUTPUT]\n");
        return 2;
    }
    samplescopeSetMessageSink(PrintMessage, nullptr);
    if (argc == 3 && !samplescopeSetOutput(argv[2]))
        return 1;

    ReportingPlayer player;
    const platform::Rect view{0, 0, 240, 80};
    player.Init(platform::kOffscreenParent, &view, 4096, platform::WAVE_MAPPER);
    if (!player.PlayToEnd(argv[1]))
        return 1;
    std::printf("played %s: %d blocks, %d channel(s), %d wave pixels in the view\n", argv[1], player.GetRangeMax(),
                player.Channels(), player.WavePixels());
    player.Stop();
    return 0;
}
