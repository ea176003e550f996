#include "voxbank/kits/NamingScheme.h"

#include <cctype>
#include <regex>

namespace kits {

namespace {

struct Word {
    const char* text;
    int rank;
};

// Longer words first, so "softest" is not read as "soft".
const Word kWords[] = {
    {"softest", 10}, {"softer", 20}, {"soft", 30}, {"mediumsoft", 40}, {"medsoft", 40}, {"medium", 50},
    {"normal", 50},  {"med", 50},    {"mid", 50},  {"mediumhard", 60}, {"medhard", 60}, {"hardest", 90},
    {"harder", 80},  {"hard", 70},   {"loud", 70}, {"ppp", 15},        {"pp", 20},      {"p", 30},
    {"mp", 40},      {"mf", 60},     {"fff", 90},  {"ff", 80},         {"f", 70},
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsSeparator(char c) { return c == ' ' || c == '_' || c == '-' || c == '.'; }

std::string WithoutTrailingSeparators(std::string text)
{
    while (!text.empty() && IsSeparator(text.back()))
        text.pop_back();
    return text;
}

} // namespace

LayerName ParseLayerName(const std::string& title)
{
    LayerName name;
    std::string rest = title;
    std::smatch match;
    // A round-robin take: "RR2", "_rr_2", " seq3", "-alt2".
    static const std::regex kTake("^(.*[^ _.-])[ _.-]*(?:rr|seq|alt|take|rnd)[ _-]?([0-9]{1,3})$", std::regex::icase);
    if (std::regex_match(rest, match, kTake)) {
        rest = match[1].str();
        name.take = std::max(0, std::stoi(match[2].str()) - 1);
        name.takeNamed = true;
    }
    // A word of loudness, perhaps with a take number after it ("soft2").
    const std::string lower = Lower(rest);
    for (const Word& word : kWords) {
        const std::string text = word.text;
        for (size_t digits = 0; digits <= 2; ++digits) {
            if (lower.size() < text.size() + digits + 2)
                continue;
            const size_t at = lower.size() - digits - text.size();
            if (lower.compare(at, text.size(), text) != 0 || !IsSeparator(lower[at - 1]))
                continue;
            bool numeric = true;
            for (size_t i = at + text.size(); i < lower.size(); ++i)
                numeric = numeric && std::isdigit(static_cast<unsigned char>(lower[i]));
            if (!numeric)
                continue;
            // Single letters are dynamics only with a separator and nothing after them.
            if (text.size() == 1 && digits)
                continue;
            name.base = WithoutTrailingSeparators(rest.substr(0, at));
            if (name.base.empty())
                continue;
            name.rank = word.rank;
            if (digits)
                name.take = std::max(name.take, std::stoi(lower.substr(at + text.size())) - 1);
            return name;
        }
    }
    // A number: "bd_01", "China-3", "tom v2", "hat_vel100", "kick_layer3".
    static const std::regex kNumbered("^(.*[^ _.-])(?:[_-]|[ _-](?:v|vel|velocity|layer|l))([0-9]{1,3})$",
                                      std::regex::icase);
    if (std::regex_match(rest, match, kNumbered)) {
        name.base = match[1].str();
        name.rank = std::stoi(match[2].str());
        name.numbered = true;
        return name;
    }
    name.base = rest;
    return name;
}

} // namespace kits
