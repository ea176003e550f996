// What the player hands to the wave output: the scaled bytes of every
// block, in order, for each volume and sample width; repositioning,
// repeating, one-block files, the ring of buffers and the block rules.
#include "PlayerTestSupport.h"

#include "player/engine/ModuleLock.h"

#include <gtest/gtest.h>

using namespace player_test;
using namespace testing_support;

namespace {

template <typename Info>
std::string NameOfCase(const Info& caseInfo)
{
    return caseInfo.param.name;
}

constexpr uint32_t kBlock = 4096;

struct FormatCase {
    const char* name;
    uint16_t bits;
    uint16_t channels;
    uint32_t rate;
    size_t dataBytes; // with a partial last block
    uint32_t ringSize;
};

// Ring sizes: bits / 8 + rate / 11025 + channels.
const FormatCase kFormats[] = {
    {"8bit_mono_11025", 8, 1, 11025, kBlock * 4 + 333, 3},
    {"16bit_mono_22050", 16, 1, 22050, kBlock * 6 + 1000, 5},
    {"16bit_stereo_44100", 16, 2, 44100, kBlock * 9 + 2044, 8},
};

// Sample data whose first samples are the extremes and their neighbours.
std::vector<uint8_t> SampleData(const FormatCase& format, uint32_t seed)
{
    std::vector<uint8_t> data = PatternBytes(format.dataBytes, seed);
    if (format.bits == 8) {
        const uint8_t extremes[] = {0, 1, 127, 128, 129, 254, 255};
        std::copy(std::begin(extremes), std::end(extremes), data.begin());
    } else {
        const int16_t extremes[] = {32767, -32768, 0, -1, 1, 32766, -32767, 255, -255};
        for (size_t i = 0; i < std::size(extremes); ++i)
            Put16(data, i, extremes[i]);
    }
    return data;
}

std::vector<size_t> WriteLengths(const RecordingOutput& output)
{
    std::vector<size_t> lengths;
    for (const DeviceEvent& e : output.eventsNamed("write"))
        lengths.push_back(e.bytes.size());
    return lengths;
}

std::vector<size_t> BlockLengths(size_t dataBytes, size_t block)
{
    std::vector<size_t> lengths(dataBytes / block, block);
    if (dataBytes % block)
        lengths.push_back(dataBytes % block);
    return lengths;
}

void PlayToEnd(CWavePlay& player, const std::string& path)
{
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); })) << "the pass did not end";
}

struct VolumeCase {
    FormatCase format;
    int volume;
};

std::vector<VolumeCase> VolumeCases()
{
    std::vector<VolumeCase> cases;
    for (const FormatCase& format : kFormats)
        // Beyond 65535 a sample times the volume no longer fits in 32 bits.
        for (int volume : {127, 0, 64, 255, -300, 70000})
            cases.push_back({format, volume});
    return cases;
}

std::string VolumeCaseName(const ::testing::TestParamInfo<VolumeCase>& info)
{
    const int volume = info.param.volume;
    return std::string(info.param.format.name) + "_volume" + (volume < 0 ? "minus" : "") +
           std::to_string(volume < 0 ? -volume : volume);
}

class OutputBytes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(OutputBytes, EveryBlockReachesTheDeviceScaledInOrder)
{
    const VolumeCase& c = GetParam();
    const std::vector<uint8_t> data = SampleData(c.format, 7);
    const std::string path = WriteWav("in.wav", c.format.bits, c.format.channels, c.format.rate, data);
    RecordingOutput output;
    PlayerProbe player;
    player.SetOutputVolume(c.volume);

    PlayToEnd(player, path);

    EXPECT_EQ(WriteLengths(output), BlockLengths(data.size(), kBlock));
    const std::vector<uint8_t> written = output.writtenBytes();
    const std::vector<uint8_t> expected = ScaledData(data, c.format.bits, c.volume);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "byte " << i << " of " << expected.size();
    if (c.volume == 127 && c.format.bits == 8) {
        EXPECT_EQ(written, data) << "volume 127 leaves 8-bit data as it is";
    }
    EXPECT_TRUE(Messages().empty()) << MessageLog();
    player.Stop();
}

TEST_P(OutputBytes, TheCaptureOutputWritesWhatTheListenerHears)
{
    const VolumeCase& c = GetParam();
    const std::vector<uint8_t> data = SampleData(c.format, 11);
    const std::string path = WriteWav("in.wav", c.format.bits, c.format.channels, c.format.rate, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    SelectedOutput output("wav:" + capture);
    ASSERT_TRUE(output.selected());
    {
        CWavePlay player;
        player.SetOutputVolume(c.volume);
        PlayToEnd(player, path);
        player.Stop();
    }
    EXPECT_EQ(DataChunkOf(capture), ScaledData(data, c.format.bits, c.volume));
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputBytes, ::testing::ValuesIn(VolumeCases()), VolumeCaseName);

// The rules pinned by value, so that a rule and its restatement in the
// test cannot drift together.
struct SampleCase {
    int volume;
    int input;
    int expected;
};

TEST(OutputVolume, EightBitSamplesByValue)
{
    const SampleCase cases[] = {
        {127, 0, 0},     {127, 255, 255}, {127, 77, 77},  {255, 255, 255}, {255, 0, 0},
        {255, 129, 130}, {255, 100, 72},  {64, 255, 192}, {64, 127, 128},  {64, 0, 64},
        {64, 200, 164},  {0, 0, 128},     {0, 255, 128},  {1, 255, 129},   {1, 0, 127},
    };
    std::vector<uint8_t> data;
    for (const SampleCase& c : cases)
        data.push_back(static_cast<uint8_t>(c.input));
    RecordingOutput output;
    for (int volume : {127, 255, 64, 0, 1}) {
        SCOPED_TRACE("volume " + std::to_string(volume));
        const std::string path = WriteWav("v" + std::to_string(volume) + ".wav", 8, 1, 11025, data);
        output.clearEvents();
        PlayerProbe player;
        player.SetOutputVolume(volume);
        PlayToEnd(player, path);
        const std::vector<uint8_t> written = output.writtenBytes();
        ASSERT_EQ(written.size(), data.size());
        for (size_t i = 0; i < std::size(cases); ++i)
            if (cases[i].volume == volume) {
                EXPECT_EQ(written[i], cases[i].expected) << "input " << cases[i].input;
            }
        player.Stop();
    }
}

TEST(OutputVolume, SixteenBitSamplesByValue)
{
    const SampleCase cases[] = {
        {127, 32767, 32512},
        {127, -32768, -32511},
        {127, -1, 0},
        {127, 1000, 993},
        {0, 32767, 1},
        {0, -32768, 1},
        {0, 0, 1},
        {0, -1, 1},
        {255, 1000, 1993},
        {255, 20000, 32767},
        {255, -20000, -32768},
        {255, -1, -1},
        {64, 32767, 16384},
        {64, -1, 0},
        {64, -3, -1},
        {64, -32768, -16383},
    };
    std::vector<uint8_t> data(2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        Put16(data, i, static_cast<int16_t>(cases[i].input));
    RecordingOutput output;
    for (int volume : {127, 0, 255, 64}) {
        SCOPED_TRACE("volume " + std::to_string(volume));
        const std::string path = WriteWav("v" + std::to_string(volume) + ".wav", 16, 1, 44100, data);
        output.clearEvents();
        PlayerProbe player;
        player.SetOutputVolume(volume);
        PlayToEnd(player, path);
        const std::vector<uint8_t> written = output.writtenBytes();
        ASSERT_EQ(written.size(), data.size());
        for (size_t i = 0; i < std::size(cases); ++i)
            if (cases[i].volume == volume) {
                EXPECT_EQ(Get16(written, i), cases[i].expected) << "input " << cases[i].input;
            }
        for (size_t i = 0; volume == 0 && i < std::size(cases); ++i)
            EXPECT_EQ(Get16(written, i), 1) << "volume 0 makes every sample 1";
        player.Stop();
    }
}

TEST(OutputVolume, AChangeWhilePlayingScalesOnlyTheBlocksQueuedAfterIt)
{
    // 16-bit mono 11025: a ring of four buffers.
    std::vector<uint8_t> data(kBlock * 8);
    for (size_t i = 0; i < data.size() / 2; ++i)
        Put16(data, i, static_cast<int16_t>(i * 37 % 20000 - 10000));
    const std::string path = WriteWav("in.wav", 16, 1, 11025, data);
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    player.Play(path);
    ASSERT_EQ(output.count("write"), 4u);
    player.SetOutputVolume(64);
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));

    const std::vector<uint8_t> head(data.begin(), data.begin() + 4 * kBlock);
    const std::vector<uint8_t> tail(data.begin() + 4 * kBlock, data.end());
    std::vector<uint8_t> expected = ScaledData(head, 16, 127);
    const std::vector<uint8_t> scaledTail = ScaledData(tail, 16, 64);
    expected.insert(expected.end(), scaledTail.begin(), scaledTail.end());
    EXPECT_EQ(output.writtenBytes(), expected);
    player.Stop();
}

// 16-bit samples as the default volume 127 hands them over (0 becomes 1).
std::vector<uint8_t> Heard16(const std::vector<uint8_t>& data) { return ScaledData(data, 16, 127); }

// 16-bit blocks, each filled with its own index so that a misplaced block
// shows.
std::vector<uint8_t> NumberedBlocks(int count, size_t block = kBlock)
{
    std::vector<uint8_t> data;
    for (int b = 0; b < count; ++b)
        for (size_t i = 0; i < block / 2; ++i) {
            const int16_t value = static_cast<int16_t>(b * 1000 + static_cast<int>(i % 7));
            data.push_back(static_cast<uint8_t>(value & 0xFF));
            data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
    return data;
}

std::vector<uint8_t> Blocks(const std::vector<uint8_t>& data, const std::vector<int>& indexes)
{
    std::vector<uint8_t> out;
    for (int b : indexes)
        out.insert(out.end(), data.begin() + b * kBlock, data.begin() + (b + 1) * kBlock);
    return out;
}

struct PositionCase {
    const char* name;
    int position;
    std::vector<int> heard;         // blocks, in order
    std::vector<uint64_t> progress; // positions notified
};

class Reposition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Reposition, TheRefillsReadFromTheNewBlock)
{
    const PositionCase& c = GetParam();
    const std::vector<uint8_t> data = NumberedBlocks(10);
    // 16-bit mono 11025 Hz: four buffers, so blocks 0..3 are queued at once.
    const std::string path = WriteWav("ten.wav", 16, 1, 11025, data);
    RecordingOutput output;
    NotificationRecorder notifications;
    output.holdBuffers();
    PlayerProbe player;
    player.Init(platform::kOffscreenParent, nullptr, kBlock, platform::WAVE_MAPPER);
    player.Play(path);
    ASSERT_EQ(output.count("write"), 4u);
    player.SetPosition(c.position);
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));

    EXPECT_EQ(output.writtenBytes(), Heard16(Blocks(data, c.heard)));
    std::vector<uint64_t> positions;
    for (const Notification& n : notifications.received())
        if (n.message == WM_WAVEPLAY_PROGRESS && n.lParam == 10)
            positions.push_back(n.wParam);
    EXPECT_EQ(positions, c.progress) << Describe(notifications.received());
    player.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Reposition,
    ::testing::Values(PositionCase{"forward", 6, {0, 1, 2, 3, 6, 7, 8, 9}, {1, 2, 3, 4, 7, 8, 9, 10}},
                      PositionCase{
                          "back", 1, {0, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      PositionCase{"last", 9, {0, 1, 2, 3, 9}, {1, 2, 3, 4, 10}},
                      PositionCase{"past_the_end", 10, {0, 1, 2, 3}, {1, 2, 3, 4}}),
    NameOfCase<::testing::TestParamInfo<PositionCase>>);

// A repeat of a three-block file as the parent hears it: block 3 of 3,
// position 0, then block 1 again at least half a second later.
void ExpectRepeatNotices(const std::vector<Notification>& received)
{
    size_t restart = 0;
    for (size_t i = 0; i < received.size() && !restart; ++i)
        if (received[i].is(platform::kOffscreenParent, WM_WAVEPLAY_PROGRESS, 0, 3))
            restart = i;
    ASSERT_GT(restart, 0u) << Describe(received);
    ASSERT_LT(restart + 1, received.size()) << Describe(received);
    EXPECT_TRUE(received[restart - 1].is(platform::kOffscreenParent, WM_WAVEPLAY_PROGRESS, 3, 3));
    EXPECT_TRUE(received[restart + 1].is(platform::kOffscreenParent, WM_WAVEPLAY_PROGRESS, 1, 3));
    EXPECT_GE(received[restart + 1].when - received[restart].when, 500ms);
}

TEST(Repeat, TheDataPlaysTwiceWithHalfASecondBetweenThePasses)
{
    const std::vector<uint8_t> data = NumberedBlocks(3);
    const std::string path = WriteWav("three.wav", 16, 1, 11025, data);
    RecordingOutput output;
    NotificationRecorder notifications;
    PlayerProbe player;
    player.Init(platform::kOffscreenParent, nullptr, kBlock, platform::WAVE_MAPPER);
    // The first pass comes back whole; the second waits until repeat is off.
    output.holdBuffers(3);
    player.SetRepeat(1);
    player.Play(path);
    ASSERT_TRUE(output.waitForCount("write", 6)) << "no second pass";
    player.SetRepeat(0);
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));

    std::vector<uint8_t> twice = Heard16(data);
    twice.insert(twice.end(), twice.begin(), twice.end());
    const std::vector<uint8_t> written = output.writtenBytes();
    EXPECT_EQ(written, twice);

    // The pause runs from the return of the first pass's last buffer to
    // the first block of the second, and the parent is told position 0 in
    // between.
    const std::vector<DeviceEvent> writes = output.eventsNamed("write");
    const std::vector<DeviceEvent> dones = output.eventsNamed("done");
    ASSERT_GE(dones.size(), 3u);
    EXPECT_GE(writes[3].when - dones[2].when, 500ms);
    const std::vector<Notification> received = notifications.received();
    ExpectRepeatNotices(received);
    EXPECT_EQ(output.count("open"), 1u) << "a repeat keeps the device";
    player.Stop();
}

TEST(Repeat, AOneBlockFileRepeatsAndEndsWhenRepeatIsTurnedOff)
{
    const std::vector<uint8_t> data = PatternBytes(1234);
    const std::string path = WriteWav("one.wav", 8, 1, 22050, data);
    RecordingOutput output;
    PlayerProbe player;
    output.holdBuffers(1);
    player.SetRepeat(1);
    player.Play(path);
    ASSERT_TRUE(output.waitForCount("write", 2));
    player.SetRepeat(0);
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.count("write"), 2u);
    for (const DeviceEvent& e : output.eventsNamed("write"))
        EXPECT_EQ(e.bytes, data);
    player.Stop();
}

TEST(OneBlock, AFileThatFitsInOneBlockQueuesOneBufferOfTheWholeRing)
{
    const std::vector<uint8_t> data = PatternBytes(3000);
    const std::string path = WriteWav("one.wav", 16, 2, 44100, data);
    ASSERT_NE(Heard16(data), data);
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    player.Play(path);
    EXPECT_EQ(player.bufferCount(), 8u);
    EXPECT_EQ(player.blockLength(), 3000u);
    EXPECT_EQ(player.GetRangeMax(), 1);
    ASSERT_EQ(output.count("write"), 1u);
    EXPECT_EQ(output.writtenBytes(), Heard16(data));
    EXPECT_TRUE(player.IsPlaying());

    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.count("write"), 1u);
    EXPECT_TRUE(player.deviceOpen()) << "an ended pass keeps the device until Stop";
    player.Stop();
    EXPECT_FALSE(player.deviceOpen());
}

// The same cases through the capture output, unpaced: what a listener
// would have heard, byte for byte.
TEST_P(Reposition, TheCaptureHoldsTheBlocksFromTheNewPosition)
{
    const PositionCase& c = GetParam();
    const std::vector<uint8_t> data = NumberedBlocks(10);
    const std::string path = WriteWav("ten.wav", 16, 1, 11025, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    {
        SelectedOutput output("wav:" + capture);
        ASSERT_TRUE(output.selected());
        PlayerProbe player;
        {
            // The capture hands buffers back at once; holding the player's
            // locks keeps the refills waiting until the position is set.
            std::lock_guard state(player.stateLock());
            std::lock_guard lock(g_csWavePlay);
            player.Play(path);
            player.SetPosition(c.position);
        }
        ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        player.Stop();
    }
    EXPECT_EQ(DataChunkOf(capture), Heard16(Blocks(data, c.heard)));
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(Repeat, TheCaptureHoldsTheDataTwiceAndTheSecondPassStartsHalfASecondLater)
{
    const std::vector<uint8_t> data = NumberedBlocks(3);
    const std::string path = WriteWav("three.wav", 16, 1, 11025, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    NotificationRecorder notifications;
    {
        SelectedOutput output("wav:" + capture);
        ASSERT_TRUE(output.selected());
        CWavePlay player;
        player.Init(platform::kOffscreenParent, nullptr, kBlock, platform::WAVE_MAPPER);
        player.SetRepeat(1);
        player.Play(path);
        // The repeat's position 0 comes once the first pass is back, before
        // its half-second wait: repeat goes off in the wait, so the second
        // pass is the last.
        ASSERT_TRUE(notifications.waitFor([](const Notification& n) {
            return n.is(platform::kOffscreenParent, WM_WAVEPLAY_PROGRESS, 0, 3);
        })) << Describe(notifications.received());
        player.SetRepeat(0);
        ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        player.Stop();
    }
    std::vector<uint8_t> twice = Heard16(data);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(DataChunkOf(capture), twice);

    const std::vector<Notification> received = notifications.received();
    ExpectRepeatNotices(received);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(OneBlock, TheCaptureHoldsTheWholeFileOnce)
{
    const std::vector<uint8_t> data = PatternBytes(3000);
    const std::string path = WriteWav("one.wav", 16, 2, 44100, data);
    const std::string capture = ScratchFolder() + "heard.wav";
    {
        SelectedOutput output("wav:" + capture);
        ASSERT_TRUE(output.selected());
        CWavePlay player;
        PlayToEnd(player, path);
        EXPECT_EQ(player.GetRangeMax(), 1);
        player.Stop();
    }
    EXPECT_EQ(DataChunkOf(capture), Heard16(data));
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

struct RingCase {
    uint16_t bits;
    uint16_t channels;
    uint32_t rate;
    uint32_t buffers;
};

TEST(Ring, ItsSizeFollowsTheDataRateAndTheInitialQueueFillsIt)
{
    const RingCase cases[] = {
        {16, 2, 44100, 8}, {8, 1, 11025, 3}, {16, 1, 22050, 5}, {8, 2, 48000, 7}, {16, 1, 8000, 3},
    };
    RecordingOutput output;
    output.holdBuffers();
    for (const RingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.rate) + " Hz");
        const std::string path = WriteWav("ring.wav", c.bits, c.channels, c.rate, PatternBytes(kBlock * 20));
        output.clearEvents();
        PlayerProbe player;
        player.Play(path);
        EXPECT_EQ(player.bufferCount(), c.buffers);
        const std::vector<DeviceEvent> writes = output.eventsNamed("write");
        ASSERT_EQ(writes.size(), c.buffers);
        for (size_t i = 0; i < writes.size(); ++i)
            EXPECT_EQ(writes[i].value, i) << "each header names its buffer";
        player.Stop();
    }
}

TEST(Ring, ReturnedBuffersAreRefilledInTheOrderTheyComeBack)
{
    const std::vector<uint8_t> data = NumberedBlocks(9);
    // 8 bits: the default volume hands the bytes over unchanged.
    const std::string path = WriteWav("nine.wav", 8, 1, 11025, data);
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    player.Play(path);
    ASSERT_EQ(output.count("write"), 3u);
    for (size_t returned = 1; returned <= 6; ++returned) {
        output.releaseBuffers(1);
        ASSERT_TRUE(output.waitForCount("write", 3 + returned));
    }
    std::vector<uint64_t> order;
    for (const DeviceEvent& e : output.eventsNamed("write"))
        order.push_back(e.value);
    EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    // Each refill comes from the output's thread, after the buffer came back.
    const std::vector<DeviceEvent> events = output.events();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].call == "done") {
            ASSERT_LT(i + 2, events.size());
            EXPECT_EQ(events[i + 1].call, "unprepare");
            EXPECT_EQ(events[i + 1].thread, events[i].thread);
        }
    EXPECT_EQ(output.writtenBytes(), data);
    player.Stop();
}

TEST(BlockRules, TheBlockLengthFollowsTheDataSizeOfEachOpen)
{
    struct Case {
        size_t dataBytes;
        uint32_t block;
        int range;
    };
    const Case cases[] = {{5000, 4096, 2}, {3000, 3000, 1}, {100000, 4096, 25}, {4096, 4096, 1}, {8193, 4096, 3}};
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataBytes) + " bytes");
        const std::string path = WriteWav("block.wav", 16, 1, 44100, PatternBytes(c.dataBytes));
        output.clearEvents();
        player.Play(path);
        EXPECT_EQ(player.blockLength(), c.block);
        EXPECT_EQ(player.GetRangeMax(), c.range);
        const std::vector<size_t> lengths = WriteLengths(output);
        ASSERT_FALSE(lengths.empty());
        EXPECT_EQ(lengths.front(), std::min<size_t>(c.block, c.dataBytes));
        player.Stop();
    }
}

TEST(PlayState, PlayWhilePlayingChangesNothing)
{
    const std::vector<uint8_t> first = NumberedBlocks(6);
    const std::string a = WriteWav("a.wav", 16, 1, 11025, first);
    const std::string b = WriteWav("b.wav", 8, 2, 44100, PatternBytes(50000));
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    player.Play(a);
    const size_t callsBefore = output.events().size();
    player.Play(b);
    EXPECT_EQ(output.events().size(), callsBefore) << "no device call for the second Play";
    EXPECT_TRUE(player.IsPlaying());
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.writtenBytes(), Heard16(first));
    EXPECT_EQ(output.count("open"), 1u);
    EXPECT_TRUE(Messages().empty()) << MessageLog();
    player.Stop();
}

TEST(PlayState, PlayWhilePausedResumesThePausedFile)
{
    const std::vector<uint8_t> first = NumberedBlocks(6);
    const std::string a = WriteWav("a.wav", 16, 1, 11025, first);
    const std::string b = WriteWav("b.wav", 8, 2, 44100, PatternBytes(50000));
    RecordingOutput output;
    output.holdBuffers();
    PlayerProbe player;
    player.Play(a);
    player.Pause();
    EXPECT_TRUE(player.IsPaused());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(output.calls().back(), "pause");

    player.Play(b);
    EXPECT_FALSE(player.IsPaused());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(output.calls().back(), "restart");
    EXPECT_EQ(output.count("open"), 1u);
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.writtenBytes(), Heard16(first));
    player.Stop();
}

TEST(PlayState, PauseHoldsTheBuffersAndRestartGoesOn)
{
    const std::vector<uint8_t> data = NumberedBlocks(8);
    const std::string path = WriteWav("a.wav", 16, 1, 11025, data);
    RecordingOutput output;
    PlayerProbe player;
    output.holdBuffers();
    player.Play(path);
    player.Pause();
    output.releaseBuffers();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(output.count("done"), 0u) << "a paused device returns nothing";
    EXPECT_TRUE(player.IsPaused());
    // Held again, so that the pass cannot end before it is looked at.
    output.holdBuffers();
    player.Restart();
    EXPECT_TRUE(player.IsPlaying());
    output.releaseBuffers();
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(output.writtenBytes(), Heard16(data));
    player.Stop();
}

TEST(PlayState, RestartAfterAnEndedPassLeavesThePlayerIdle)
{
    const std::string path = WriteWav("a.wav", 16, 1, 11025, NumberedBlocks(3));
    RecordingOutput output;
    PlayerProbe player;
    player.Play(path);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    player.Restart();
    EXPECT_FALSE(player.IsPlaying()) << "nothing is queued that could play";
    EXPECT_FALSE(player.IsPaused());
    player.Stop();
}

TEST(PlayState, StopWithNothingOpenMakesNoDeviceCall)
{
    RecordingOutput output;
    {
        PlayerProbe player;
        player.Stop();
        player.Pause();
        player.Restart();
        player.Close();
        player.SetPosition(2);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_FALSE(player.IsPaused());
    }
    EXPECT_EQ(output.events().size(), 0u) << "first call: " << output.calls().front();
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(PlayState, StopAfterACheckThatKeptTheFileOpenClosesItWithoutTheDevice)
{
    const std::string path = WriteWav("a.wav", 16, 1, 11025, PatternBytes(5000));
    RecordingOutput output;
    PlayerProbe player;
    WAVEFORMATEX format{};
    ASSERT_EQ(player.CheckValidity(path, format, 0), 1);
    EXPECT_TRUE(player.fileOpen());
    player.Stop();
    EXPECT_FALSE(player.fileOpen());
    EXPECT_EQ(output.events().size(), 0u);
}

TEST(PlayState, StopWhileBuffersAreQueuedResetsAndIgnoresWhatComesBack)
{
    const std::string path = WriteWav("a.wav", 16, 2, 44100, PatternBytes(kBlock * 20));
    RecordingOutput output;
    NotificationRecorder notifications;
    output.holdBuffers();
    PlayerProbe player;
    player.Init(platform::kOffscreenParent, nullptr, kBlock, platform::WAVE_MAPPER);
    player.Play(path);
    ASSERT_EQ(output.count("write"), 8u);
    output.clearEvents();
    notifications.clear();

    player.Stop();

    const std::vector<std::string> calls = output.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "pause");
    EXPECT_EQ(calls[1], "reset");
    EXPECT_EQ(calls.back(), "close");
    EXPECT_EQ(output.count("done"), 8u) << "the reset returns every buffer";
    EXPECT_EQ(output.count("write"), 0u) << "no refill after Stop";
    EXPECT_EQ(output.count("unprepare"), 8u) << "Close unprepares each returned buffer once";
    EXPECT_EQ(output.openStreams(), 0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.fileOpen());
    const std::vector<Notification> received = notifications.received();
    ASSERT_EQ(received.size(), 2u) << Describe(received);
    EXPECT_TRUE(received[0].is(platform::kOffscreenParent, WM_WAVEPLAY_PROGRESS, 0, 20));
    EXPECT_TRUE(received[1].is(platform::kOffscreenParent, WM_WAVEPLAY_CLOSE, 0, 0));
    EXPECT_TRUE(Messages().empty()) << MessageLog();
}

TEST(PlayState, PlayAfterAnEndedPassClosesTheOldDeviceAndFileFirst)
{
    const std::vector<uint8_t> first = NumberedBlocks(2);
    const std::vector<uint8_t> second = PatternBytes(3333);
    const std::string a = WriteWav("a.wav", 16, 1, 11025, first);
    const std::string b = WriteWav("b.wav", 8, 1, 22050, second);
    RecordingOutput output;
    PlayerProbe player;
    player.Play(a);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_TRUE(player.deviceOpen());
    EXPECT_TRUE(player.fileOpen());

    player.Play(b);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    const std::vector<std::string> calls = output.calls();
    std::vector<std::string> lifecycle;
    for (const std::string& call : calls)
        if (call == "open" || call == "close")
            lifecycle.push_back(call);
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"open", "close", "open"}));
    EXPECT_EQ(output.openStreams(), 1);
    std::vector<uint8_t> both = Heard16(first);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(output.writtenBytes(), both);
    player.Stop();
    EXPECT_EQ(output.openStreams(), 0);
}

} // namespace
