// How the voice list read grows with the voices: lists of 132, 264 and 528
// voices of two mono samples each, laid out as make-large-kit.py writes
// them, read from memory in interleaved rounds (the sizes share the
// machine's moments). Prints the median time of each size and the ratio of
// each to the one half its size: 2 is linear growth, 4 would be a read that
// compares every voice with every other.
//
// usage: voice_list_bench [ROUNDS]
#include "platform/Riff.h"
#include "voxbank/builder/VoiceList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSizes[] = {132, 264, 528};

std::vector<uint8_t> ListOf(int voices)
{
    std::string text;
    char line[160];
    for (int v = 0; v < voices; ++v) {
        std::snprintf(line, sizeof line, "[v%03d]\n", v);
        text += line;
        for (int slot = 1; slot <= 2; ++slot) {
            std::snprintf(line, sizeof line, "%d=%d,44100,1,100,%d,%d,60,0,0,0,/srv/kits/large-kit/v%03d-%d.wav\n",
                          slot, v % 3 == 1 && slot == 1 ? 8 : 16, slot == 1 ? 0 : 64, slot == 1 ? 63 : 127, v, slot);
            text += line;
        }
        text += "\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

double MillisecondsToRead(const std::vector<uint8_t>& list, Voices& table)
{
    platform::MemoryByteSource source(list);
    int32_t voices = 0, samples = 0;
    const auto start = std::chrono::steady_clock::now();
    const int result = ReadVoiceListFrom(source, table, voices, samples);
    const auto end = std::chrono::steady_clock::now();
    if (result != 1) {
        std::fprintf(stderr, "the list of %zu bytes was refused\n", list.size());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    std::vector<std::vector<uint8_t>> lists;
    for (int voices : kSizes)
        lists.push_back(ListOf(voices));
    auto table = std::make_unique<Voices>();
    std::vector<std::vector<double>> times(lists.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < lists.size(); ++i) {
            *table = Voices{};
            times[i].push_back(MillisecondsToRead(lists[i], *table));
        }
    }
    std::printf("voice list read, median of %d interleaved rounds\n", rounds);
    std::printf("%8s %10s %10s %14s\n", "voices", "bytes", "ms", "x half size");
    double previous = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const double ms = Median(times[i]);
        std::printf("%8d %10zu %10.3f", kSizes[i], lists[i].size(), ms);
        if (previous > 0)
            std::printf(" %14.2f", ms / previous);
        std::printf("\n");
        previous = ms;
    }
    std::printf("goal: 528 voices well under 1 ms, each doubling about 2x (linear)\n");
    return 0;
}
