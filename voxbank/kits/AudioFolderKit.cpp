// A folder of audio files as a kit: files whose names say they are layers or
// takes of one sound become one instrument.
#include "voxbank/kits/Kit.h"
#include "voxbank/kits/NamingScheme.h"

#include "platform/FileSystem.h"
#include "platform/decode/AudioCodec.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace kits {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string TitleOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

struct Member {
    std::string path;
    LayerName name;
};

// Spreads the velocity range over the distinct ranks, softest first.
void AssignVelocities(std::vector<Member>& members, Instrument& instrument)
{
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return a.name.rank != b.name.rank   ? a.name.rank < b.name.rank
               : a.name.take != b.name.take ? a.name.take < b.name.take
                                            : a.path < b.path;
    });
    std::vector<int> ranks;
    for (const Member& member : members)
        if (ranks.empty() || ranks.back() != member.name.rank)
            ranks.push_back(member.name.rank);
    const int count = static_cast<int>(ranks.size());
    int take = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const int index = static_cast<int>(std::find(ranks.begin(), ranks.end(), members[i].name.rank) - ranks.begin());
        take = i > 0 && members[i - 1].name.rank == members[i].name.rank ? take + 1 : 0;
        Layer layer;
        layer.path = members[i].path;
        layer.velLow = index * 128 / count;
        layer.velHigh = (index + 1) * 128 / count - 1;
        layer.alternative = take;
        instrument.layers.push_back(layer);
    }
}

} // namespace

std::vector<std::string> AudioFilesOf(const std::string& folder)
{
    return platform::listFilesWithExtensions(folder, platform::audioFileExtensions());
}

bool ReadAudioFolder(const std::string& folder, Kit& kit, std::string& error)
{
    const std::vector<std::string> files = AudioFilesOf(folder);
    if (files.empty()) {
        error = "no audio file in " + folder;
        return false;
    }
    kit.kind = "audio folder";
    kit.instruments = GroupAudioFiles(files);
    return true;
}

std::vector<Instrument> GroupAudioFiles(const std::vector<std::string>& files)
{
    // Groups keyed by base name and scheme, in the order of their first file.
    std::map<std::string, std::vector<Member>> groups;
    std::vector<std::string> order;
    std::vector<Member> plain;
    for (const std::string& path : files) {
        Member member{path, ParseLayerName(TitleOf(path))};
        // Takes of a sound without layers are that sound's one layer.
        if (member.name.rank < 0 && member.name.takeNamed)
            member.name.rank = kPlainRank;
        if (member.name.rank < 0) {
            plain.push_back(member);
            continue;
        }
        const std::string key = Lower(member.name.base) + (member.name.numbered ? "#" : "");
        if (!groups.count(key))
            order.push_back(key);
        groups[key].push_back(member);
    }
    // A plain "clap" beside "clap_hard" is that sound's middle layer.
    std::map<std::string, Member> alone;
    for (Member& member : plain) {
        auto group = groups.find(Lower(member.name.base));
        if (group != groups.end()) {
            member.name.rank = kPlainRank;
            group->second.push_back(member);
        } else {
            alone.emplace(member.path, member);
        }
    }
    // A group of one is a sound of its own under its full name.
    std::vector<std::pair<std::string, Instrument>> instruments; // first path, instrument
    for (const std::string& key : order) {
        std::vector<Member>& members = groups[key];
        Instrument instrument;
        if (members.size() == 1) {
            instrument.name = TitleOf(members[0].path);
            instrument.layers.push_back(Layer{members[0].path});
            instruments.emplace_back(members[0].path, std::move(instrument));
            continue;
        }
        instrument.name = members[0].name.base;
        std::string first = members[0].path;
        for (const Member& member : members)
            first = std::min(first, member.path);
        AssignVelocities(members, instrument);
        instruments.emplace_back(first, std::move(instrument));
    }
    for (const auto& [path, member] : alone) {
        Instrument instrument;
        instrument.name = TitleOf(path);
        instrument.layers.push_back(Layer{path});
        instruments.emplace_back(path, std::move(instrument));
    }
    // Voices follow the files' order, as a listing of the folder shows them.
    std::stable_sort(instruments.begin(), instruments.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Instrument> result;
    for (auto& entry : instruments)
        result.push_back(std::move(entry.second));
    return result;
}

} // namespace kits
