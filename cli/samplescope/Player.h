// The two ways a host drives the library: its own global player through the
// plain functions, or a CWavePlay object of the host's. The plain functions
// have no pause, position or device choice; those need the object. Only the
// global player's view can be read back (samplescopeSaveViewPng).
// Destroying a Player stops it and releases its view, so it must go before
// the view's parent window.
#pragma once

#include "samplescope.h"

#include <memory>
#include <string>

class CWavePlay;

namespace cli {

class Player {
public:
    virtual ~Player() = default;
    // [in] rect: null for a window of size 0.
    virtual void init(unsigned long parent, const SamplescopeRect* rect) = 0;
    virtual void setRepeat(bool repeat) = 0;
    virtual void setVolume(int volume) = 0;
    virtual void play(const std::string& path) = 0;
    virtual bool isPlaying() = 0;
    virtual void stop() = 0;

    virtual bool canPause() const = 0;
    virtual void pause() {}
    virtual void resume() {}
    virtual bool isPaused() { return false; }
    virtual bool canPosition() const = 0;
    virtual void setPosition(int) {}
    virtual bool canSaveView() const = 0;
    virtual bool saveView(const std::string&) { return false; }
};

// The library's player, through the seven plain functions.
std::unique_ptr<Player> MakeGlobalPlayer();
// A CWavePlay of the host's, on the given device (WAVE_MAPPER: the default).
std::unique_ptr<Player> MakeOwnPlayer(unsigned deviceId);

} // namespace cli
