// The device's own controls, the choice of device, and the failures of
// opening one.
#include "PlayerTestSupport.h"

#include "platform/MessageSink.h"

#include <gtest/gtest.h>

using namespace player_test;
using namespace testing_support;

namespace {

constexpr uint32_t kAllBits = platform::WAVECAPS_PITCH | platform::WAVECAPS_PLAYBACKRATE | platform::WAVECAPS_VOLUME |
                              platform::WAVECAPS_LRVOLUME;

struct ControlCase {
    const char* name;
    uint32_t bit;
    std::function<void(CWavePlay&)> use;
    const char* call; // what the device sees
    uint64_t value;
    const char* refusal;
};

const ControlCase kControls[] = {
    {"SetVolume", platform::WAVECAPS_VOLUME, [](CWavePlay& p) { p.SetVolume(0x12345678); }, "setVolume", 0x12345678,
     "Not supports volume control"},
    {"GetVolume", platform::WAVECAPS_VOLUME,
     [](CWavePlay& p) {
         uint32_t v = 0;
         p.GetVolume(v);
     },
     "getVolume", 0, "Not supports volume control"},
    {"SetVolumeLR", platform::WAVECAPS_LRVOLUME, [](CWavePlay& p) { p.SetVolumeLR(0x1111, 0x2222); }, "setVolume",
     0x22221111, "Not supports separate volume control"},
    {"GetVolumeLR", platform::WAVECAPS_LRVOLUME,
     [](CWavePlay& p) {
         uint16_t l = 0, r = 0;
         p.GetVolumeLR(l, r);
     },
     "getVolume", 0, "Not supports separate volume control"},
    {"SetPitch", platform::WAVECAPS_PITCH, [](CWavePlay& p) { p.SetPitch(0x18000); }, "setPitch", 0x18000,
     "Not supports pitch control"},
    {"GetPitch", platform::WAVECAPS_PITCH,
     [](CWavePlay& p) {
         uint32_t v = 0;
         p.GetPitch(v);
     },
     "getPitch", 0, "Not supports pitch control"},
    {"SetPlaybackRate", platform::WAVECAPS_PLAYBACKRATE, [](CWavePlay& p) { p.SetPlaybackRate(0x8000); },
     "setPlaybackRate", 0x8000, "Not supports playback rate control"},
    {"GetPlaybackRate", platform::WAVECAPS_PLAYBACKRATE,
     [](CWavePlay& p) {
         uint32_t v = 0;
         p.GetPlaybackRate(v);
     },
     "getPlaybackRate", 0, "Not supports playback rate control"},
};

class DeviceControl : public ::testing::TestWithParam<ControlCase> {
protected:
    void SetUp() override { m_path = WriteWav("long.wav", 16, 2, 44100, PatternBytes(4096 * 20)); }

    // Plays with the given support bits and the buffers held, so that the
    // device stays open; then forgets what the open did.
    void StartPlaying(uint32_t support)
    {
        m_output.configure([&](RecordingState& s) { s.caps.dwSupport = support; });
        m_output.holdBuffers();
        m_player.Play(m_path);
        ASSERT_TRUE(m_player.IsPlaying());
        m_output.clearEvents();
    }

    std::string m_path;
    RecordingOutput m_output;
    PlayerProbe m_player;
};

TEST_P(DeviceControl, WithoutADeviceNothingHappens)
{
    GetParam().use(m_player);
    EXPECT_TRUE(m_output.events().empty());
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST_P(DeviceControl, WithTheSupportBitTheDeviceGetsTheValue)
{
    const ControlCase& c = GetParam();
    StartPlaying(kAllBits);
    c.use(m_player);
    const std::vector<DeviceEvent> events = m_output.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].call, c.call);
    EXPECT_EQ(events[0].value, c.value);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
    m_player.Stop();
}

TEST_P(DeviceControl, WithoutTheSupportBitTheUserIsTold)
{
    const ControlCase& c = GetParam();
    StartPlaying(kAllBits & ~c.bit);
    c.use(m_player);
    EXPECT_TRUE(m_output.events().empty());
    std::lock_guard lock(MessagesMutex());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, c.refusal);
    EXPECT_EQ(Messages()[0].type, platform::kBoxInformation);
}

INSTANTIATE_TEST_SUITE_P(Controls, DeviceControl, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& caseInfo) { return caseInfo.param.name; });

TEST(DeviceValues, GetVolumeLRSplitsTheDeviceVolume)
{
    const std::string path = WriteWav("long.wav", 16, 2, 44100, PatternBytes(4096 * 20));
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    player.Play(path);
    player.SetVolumeLR(0xAAAA, 0x5555);
    uint16_t left = 0, right = 0;
    player.GetVolumeLR(left, right);
    EXPECT_EQ(left, 0xAAAA);
    EXPECT_EQ(right, 0x5555);
    uint32_t volume = 0;
    player.GetVolume(volume);
    EXPECT_EQ(volume, 0x5555AAAAu);
    player.Stop();
}

TEST(DeviceValues, WithoutADeviceTheCallersValuesAreLeftAsTheyWere)
{
    RecordingOutput output;
    PlayerProbe player;
    uint32_t count = 77, id = 88, volume = 99, pitch = 11, rate = 22;
    uint16_t left = 33, right = 44;
    player.GetDevNum(count);
    player.GetDevID(id);
    player.GetVolume(volume);
    player.GetVolumeLR(left, right);
    player.GetPitch(pitch);
    player.GetPlaybackRate(rate);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(id, 88u);
    EXPECT_EQ(volume, 99u);
    EXPECT_EQ(left, 33);
    EXPECT_EQ(right, 44);
    EXPECT_EQ(pitch, 11u);
    EXPECT_EQ(rate, 22u);
    EXPECT_TRUE(output.events().empty());
}

TEST(DeviceChoice, SetDevIdTakesOnlyAnExistingDeviceForTheNextOpen)
{
    const std::string path = WriteWav("a.wav", 8, 1, 11025, PatternBytes(100));
    RecordingOutput output; // two devices
    PlayerProbe player;
    struct Step {
        uint32_t set;
        uint64_t opened;
    };
    const Step steps[] = {
        {2, platform::WAVE_MAPPER}, // the device count itself: ignored
        {1, 1},
        {platform::WAVE_MAPPER, 1}, // the mapper cannot be chosen again
        {0, 0},
        {7, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("SetDevID " + std::to_string(step.set));
        player.SetDevID(step.set);
        output.clearEvents();
        player.Play(path);
        const std::vector<DeviceEvent> opens = output.eventsNamed("open");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].value, step.opened);
        EXPECT_EQ(output.eventsNamed("capabilities").at(0).value, step.opened);
        uint32_t id = 1234;
        player.GetDevID(id);
        EXPECT_EQ(id, step.opened == platform::WAVE_MAPPER ? platform::WAVE_MAPPER : step.opened);
        uint32_t count = 0;
        player.GetDevNum(count);
        EXPECT_EQ(count, 2u);
        player.Stop();
    }
}

TEST(DeviceChoice, ProductNamesAndCapabilities)
{
    const std::string path = WriteWav("a.wav", 8, 1, 11025, PatternBytes(100));
    RecordingOutput output;
    output.configure([](RecordingState& s) { s.deviceCount = 3; });
    PlayerProbe player;
    EXPECT_EQ(player.GetNumDevsOut(), 3u);
    std::vector<std::string> names = {"stale"};
    player.GetProductNames(names);
    EXPECT_EQ(names, (std::vector<std::string>(3, "Recording output")));

    output.configure([](RecordingState& s) { s.capsResult = platform::MMSYSERR_BADDEVICEID; });
    player.GetProductNames(names);
    EXPECT_EQ(names, (std::vector<std::string>(3, ""))) << "a failed query gives an empty name";

    output.configure([](RecordingState& s) {
        s.capsResult = platform::MMSYSERR_NOERROR;
        s.caps.dwSupport = platform::WAVECAPS_VOLUME;
    });
    output.holdBuffers();
    player.Play(path);
    platform::WAVEOUTCAPSA caps{};
    player.GetWaveOutCaps(caps);
    EXPECT_STREQ(caps.szPname, "Recording output");
    EXPECT_EQ(caps.dwSupport, platform::WAVECAPS_VOLUME);
    player.Stop();
}

struct OpenFailureCase {
    const char* name;
    std::function<void(RecordingState&)> setUp;
    const char* message;
    std::vector<std::string> calls; // of the output, in order
};

const OpenFailureCase kOpenFailures[] = {
    {"open_refused_with_a_reason",
     [](RecordingState& s) {
         s.openResult = platform::MMSYSERR_ALLOCATED;
         s.openReason = "Device or resource busy";
     },
     "waveOutOpen failed\nDevice or resource busy",
     {"capabilities", "open"}},
    {"open_refused_without_a_reason",
     [](RecordingState& s) { s.openResult = platform::MMSYSERR_ERROR; },
     "waveOutOpen failed",
     {"capabilities", "open"}},
    {"capabilities_unreadable",
     [](RecordingState& s) { s.capsResult = platform::MMSYSERR_NODRIVER; },
     "waveOutGetDevCaps failed",
     {"capabilities"}},
    {"no_standard_formats_and_the_query_refuses",
     [](RecordingState& s) {
         s.caps.dwFormats = 0;
         s.queryResult = platform::WAVERR_BADFORMAT;
     },
     "Not supported wave format",
     {"capabilities", "queryFormat"}},
};

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailure, ReportsOnceAndLeavesThePlayerIdle)
{
    const OpenFailureCase& c = GetParam();
    const std::string path = WriteWav("a.wav", 16, 1, 22050, PatternBytes(9000));
    RecordingOutput output;
    output.configure(c.setUp);
    PlayerProbe player;
    player.Play(path);

    EXPECT_EQ(output.calls(), c.calls);
    {
        std::lock_guard lock(MessagesMutex());
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].text, c.message);
        EXPECT_EQ(Messages()[0].type, platform::kBoxError);
    }
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.deviceOpen());
    EXPECT_EQ(output.openStreams(), 0);
    EXPECT_TRUE(player.fileOpen()) << "a failed open for playing leaves the file to Stop";
    player.Stop();
    EXPECT_FALSE(player.fileOpen());

    // Once the output works, the same player plays the file.
    output.configure([](RecordingState& s) {
        s.openResult = platform::MMSYSERR_NOERROR;
        s.capsResult = platform::MMSYSERR_NOERROR;
        s.queryResult = platform::MMSYSERR_NOERROR;
    });
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.count("write"), 3u);
    player.Stop();
}

INSTANTIATE_TEST_SUITE_P(Failures, OpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& caseInfo) { return caseInfo.param.name; });

TEST(FormatQuery, IsAskedOnlyWhenTheDeviceListsNoStandardFormats)
{
    const std::string path = WriteWav("a.wav", 16, 1, 22050, PatternBytes(100));
    RecordingOutput output;
    PlayerProbe player;
    for (uint32_t formats : {0xFFFu, 0u}) {
        SCOPED_TRACE("formats " + std::to_string(formats));
        output.configure([&](RecordingState& s) { s.caps.dwFormats = formats; });
        output.clearEvents();
        player.Play(path);
        ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        EXPECT_EQ(output.count("queryFormat"), formats == 0 ? 1u : 0u);
        EXPECT_EQ(output.count("write"), 1u);
        player.Stop();
    }
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

// Through the real selection: the player reports a mistyped
// SAMPLESCOPE_OUTPUT as an open failure, and plays once a good output is
// chosen.
TEST(OpenFailureOfTheEnvironment, ABadOutputChoiceFailsTheOpenNamingIt)
{
    const std::string path = WriteWav("a.wav", 16, 1, 22050, PatternBytes(9000));
    setenv("SAMPLESCOPE_OUTPUT", "null:abc", 1);
    std::string error;
    EXPECT_FALSE(platform::selectWaveOutput("", error));
    {
        PlayerProbe player;
        player.Play(path);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_FALSE(player.deviceOpen());
        const std::vector<std::string> texts = MessageTexts();
        ASSERT_EQ(texts.size(), 1u) << MessageLog();
        EXPECT_EQ(texts[0], "waveOutOpen failed\nSAMPLESCOPE_OUTPUT: bad speed in output \"null:abc\" (null:SPEED "
                            "wants a number of 0 or more); choose alsa, alsa:NAME, null, null:SPEED, wav:PATH or "
                            "wav:PATH@SPEED");
        player.Stop();
    }
    unsetenv("SAMPLESCOPE_OUTPUT");
    ClearMessages();
    SelectedOutput output("null:0");
    PlayerProbe player;
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    player.Stop();
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

} // namespace
