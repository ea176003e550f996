// The player as libvoxbank holds it: a WAV reader without device or window.
// Its object never gets a parent, so it has no view and no message map of
// its own, and a file cannot be prepared for playing.
#include "player/WavePlay.h"

CWavePlay::CWavePlay() = default;

CWavePlay::~CWavePlay() { CloseFile(); }

int CWavePlay::PrepareToPlay() { return 0; }

const platform::MessageMap* CWavePlay::GetThisMessageMap() { return platform::Window::GetThisMessageMap(); }

const platform::MessageMap* CWavePlay::GetMessageMap() const { return GetThisMessageMap(); }
