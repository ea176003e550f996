// Construction and destruction of a player of libsamplescope.
#include "player/WavePlay.h"

CWavePlay::CWavePlay() { Init(0, nullptr, 4096, platform::WAVE_MAPPER); }

CWavePlay::~CWavePlay()
{
    Stop();
    Release();
    m_penCenter.destroy();
    m_penWave.destroy();
    m_penGrid.destroy();
    // Before the members go: the window's event thread calls into them.
    DestroyWindow();
}
