#include "cli/samplescope/Player.h"

#include "player/WavePlay.h"

namespace cli {

namespace {

constexpr unsigned kBlockLength = 4096;

class GlobalPlayer : public Player {
public:
    ~GlobalPlayer() override
    {
        waveplayStop();
        waveplayInit(0, nullptr, kBlockLength);
    }
    void init(unsigned long parent, const SamplescopeRect* rect) override { waveplayInit(parent, rect, kBlockLength); }
    void setRepeat(bool repeat) override { waveplaySetRepeat(repeat ? 1 : 0); }
    void setVolume(int volume) override { waveplaySetOutputVolume(volume); }
    void play(const std::string& path) override { wavePlay(path.c_str()); }
    bool isPlaying() override { return waveplayIsPlaying() != 0; }
    void stop() override { waveplayStop(); }
    bool canPause() const override { return false; }
    bool canPosition() const override { return false; }
    bool canSaveView() const override { return true; }
    bool saveView(const std::string& path) override { return samplescopeSaveViewPng(path.c_str()) != 0; }
};

class OwnPlayer : public Player {
public:
    explicit OwnPlayer(unsigned deviceId) : m_deviceId(deviceId), m_player(std::make_unique<CWavePlay>()) {}
    void init(unsigned long parent, const SamplescopeRect* rect) override
    {
        platform::Rect area;
        if (rect)
            area = {rect->left, rect->top, rect->right, rect->bottom};
        m_player->Init(parent, rect ? &area : nullptr, kBlockLength, m_deviceId);
    }
    void setRepeat(bool repeat) override { m_player->SetRepeat(repeat ? 1 : 0); }
    void setVolume(int volume) override { m_player->SetOutputVolume(volume); }
    void play(const std::string& path) override { m_player->Play(path); }
    bool isPlaying() override { return m_player->IsPlaying() != 0; }
    void stop() override { m_player->Stop(); }
    bool canPause() const override { return true; }
    void pause() override { m_player->Pause(); }
    void resume() override { m_player->Restart(); }
    bool isPaused() override { return m_player->IsPaused() != 0; }
    bool canPosition() const override { return true; }
    void setPosition(int block) override { m_player->SetPosition(block); }
    bool canSaveView() const override { return false; }

private:
    unsigned m_deviceId;
    std::unique_ptr<CWavePlay> m_player;
};

} // namespace

std::unique_ptr<Player> MakeGlobalPlayer() { return std::make_unique<GlobalPlayer>(); }

std::unique_ptr<Player> MakeOwnPlayer(unsigned deviceId) { return std::make_unique<OwnPlayer>(deviceId); }

} // namespace cli
