// SFZ files: headers <control>, <global>, <master>, <group> and <region>
// whose opcodes a region inherits in that order, #define and #include, and
// the opcodes a drum voice can use. Regions on the same keys are one
// instrument; their velocity ranges are its layers.
#include "voxbank/kits/Kit.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace kits {

namespace {

using Opcodes = std::map<std::string, std::string>;

// #include chains deeper than this are taken as a loop.
constexpr int kMaxIncludeDepth = 16;

const std::set<std::string> kUnderstood = {
    "sample",    "default_path", "key",           "lokey",        "hikey",      "pitch_keycenter",
    "lovel",     "hivel",        "volume",        "amplitude",    "tune",       "transpose",
    "loop_mode", "loop_start",   "loop_end",      "seq_position", "seq_length", "lorand",
    "hirand",    "note_offset",  "octave_offset", "loopmode",     "loopstart",  "loopend",
};

std::string FolderOfFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// A key as a number or a note name; SFZ puts middle C (60) at c4.
int KeyOf(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-') {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        return *end ? fallback : static_cast<int>(std::clamp(value, -1L, 127L));
    }
    static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g')
        return fallback;
    int note = kSteps[letter - 'a'];
    size_t at = 1;
    if (at < text.size() && text[at] == '#')
        ++note, ++at;
    else if (at < text.size() && text[at] == 'b')
        --note, ++at;
    char* end = nullptr;
    const long octave = std::strtol(text.c_str() + at, &end, 10);
    if (end == text.c_str() + at || *end)
        return fallback;
    return static_cast<int>(std::clamp((octave + 1) * 12 + note, 0L, 127L));
}

double NumberOr(const Opcodes& opcodes, const std::string& name, double fallback)
{
    auto found = opcodes.find(name);
    if (found == opcodes.end())
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(found->second.c_str(), &end);
    return end != found->second.c_str() && std::isfinite(value) ? value : fallback;
}

std::string TextOr(const Opcodes& opcodes, const std::string& name, const std::string& fallback = {})
{
    auto found = opcodes.find(name);
    return found == opcodes.end() ? fallback : found->second;
}

class SfzReader {
public:
    SfzReader(Kit& kit, std::string& error) : m_kit(kit), m_error(error) {}

    bool Read(const std::string& path)
    {
        m_root = FolderOfFile(path);
        std::string text;
        if (!Load(path, text, 0))
            return false;
        Parse(text);
        Finish();
        return true;
    }

private:
    // The text of path with its #define and #include lines done.
    bool Load(const std::string& path, std::string& out, int depth)
    {
        if (depth > kMaxIncludeDepth) {
            m_error = "#include nested more than " + std::to_string(kMaxIncludeDepth) + " deep at " + path;
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!platform::readWholeFile(path, bytes)) {
            if (depth == 0) {
                m_error = "cannot read " + path;
                return false;
            }
            m_kit.dropped.emplace_back(path, "an #include names it, but it cannot be read");
            return true;
        }
        std::string text(bytes.begin(), bytes.end());
        text = WithoutComments(text);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            const std::string trimmed = Trimmed(line);
            if (trimmed.rfind("#define", 0) == 0) {
                const std::string rest = Trimmed(trimmed.substr(7));
                const size_t blank = rest.find_first_of(" \t");
                if (blank != std::string::npos && !rest.empty() && rest[0] == '$')
                    m_defines[rest.substr(0, blank)] = Trimmed(rest.substr(blank));
                continue;
            }
            if (trimmed.rfind("#include", 0) == 0) {
                const size_t open = trimmed.find('"');
                const size_t close = trimmed.rfind('"');
                if (open != std::string::npos && close > open) {
                    const std::string name = Expand(trimmed.substr(open + 1, close - open - 1));
                    std::string included;
                    if (!Load(name[0] == '/' ? name : m_root + "/" + name, included, depth + 1))
                        return false;
                    out += included + "\n";
                }
                continue;
            }
            out += Expand(line) + "\n";
        }
        return true;
    }

    static std::string WithoutComments(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "//") == 0) {
                while (i < text.size() && text[i] != '\n')
                    ++i;
                if (i < text.size())
                    out += '\n';
            } else if (text.compare(i, 2, "/*") == 0) {
                const size_t end = text.find("*/", i + 2);
                for (size_t j = i; j < (end == std::string::npos ? text.size() : end); ++j)
                    if (text[j] == '\n')
                        out += '\n';
                i = end == std::string::npos ? text.size() : end + 1;
            } else {
                out += text[i] == '\r' ? '\n' : text[i];
            }
        }
        return out;
    }

    // Longest names first, so $KEY2 is not read as $KEY and "2".
    std::string Expand(const std::string& line) const
    {
        if (line.find('$') == std::string::npos)
            return line;
        std::string out;
        for (size_t i = 0; i < line.size();) {
            bool replaced = false;
            if (line[i] == '$') {
                size_t best = 0;
                const std::string* value = nullptr;
                for (const auto& [name, text] : m_defines)
                    if (name.size() > best && line.compare(i, name.size(), name) == 0)
                        best = name.size(), value = &text;
                if (value) {
                    out += *value;
                    i += best;
                    replaced = true;
                }
            }
            if (!replaced)
                out += line[i++];
        }
        return out;
    }

    void Parse(const std::string& text)
    {
        size_t i = 0;
        while (i < text.size()) {
            if (std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            if (text[i] == '<') {
                const size_t close = text.find('>', i);
                if (close == std::string::npos)
                    break;
                Header(text.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            const size_t equals = text.find('=', i);
            const size_t lineEnd = text.find('\n', i);
            if (equals == std::string::npos || (lineEnd != std::string::npos && lineEnd < equals)) {
                i = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
                continue;
            }
            const std::string name = Trimmed(text.substr(i, equals - i));
            // A value runs to the next opcode or header on its line; a sample
            // path may hold blanks.
            size_t end = equals + 1;
            size_t valueEnd = end;
            while (end < text.size() && text[end] != '\n' && text[end] != '<') {
                if (std::isspace(static_cast<unsigned char>(text[end]))) {
                    size_t next = end;
                    while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                        ++next;
                    size_t word = next;
                    while (word < text.size() &&
                           (std::isalnum(static_cast<unsigned char>(text[word])) || text[word] == '_'))
                        ++word;
                    if (word > next && word < text.size() && text[word] == '=')
                        break;
                }
                ++end;
                valueEnd = end;
            }
            Set(name, Trimmed(text.substr(equals + 1, valueEnd - equals - 1)));
            i = end;
        }
        EndRegion();
    }

    void Header(const std::string& name)
    {
        EndRegion();
        if (name == "control") {
            m_scope = Scope::Control;
        } else if (name == "global") {
            m_global.clear(), m_master.clear(), m_group.clear();
            m_scope = Scope::Global;
        } else if (name == "master") {
            m_master.clear(), m_group.clear();
            m_scope = Scope::Master;
        } else if (name == "group") {
            m_group.clear();
            m_scope = Scope::Group;
        } else if (name == "region") {
            m_region.clear();
            m_scope = Scope::Region;
            m_inRegion = true;
        } else {
            m_scope = Scope::Other;
            Unknown("<" + name + ">");
        }
    }

    void Set(const std::string& name, const std::string& value)
    {
        if (!kUnderstood.count(name))
            Unknown(name);
        switch (m_scope) {
        case Scope::Control:
            if (name == "default_path")
                m_defaultPath = value;
            else
                m_control[name] = value;
            break;
        case Scope::Global: m_global[name] = value; break;
        case Scope::Master: m_master[name] = value; break;
        case Scope::Group: m_group[name] = value; break;
        case Scope::Region: m_region[name] = value; break;
        case Scope::None:
        case Scope::Other: break;
        }
    }

    void Unknown(const std::string& name)
    {
        for (auto& entry : m_kit.unknown)
            if (entry.first == name) {
                ++entry.second;
                return;
            }
        m_kit.unknown.emplace_back(name, 1);
    }

    void EndRegion()
    {
        if (!m_inRegion)
            return;
        m_inRegion = false;
        Opcodes merged = m_control;
        for (const Opcodes* level : {&m_global, &m_master, &m_group, &m_region})
            for (const auto& [name, value] : *level)
                merged[name] = value;
        AddRegion(merged);
    }

    void AddRegion(const Opcodes& opcodes)
    {
        std::string sample = TextOr(opcodes, "sample");
        if (sample.empty())
            return;
        if (sample[0] == '*') {
            m_kit.dropped.emplace_back(sample, "a generated sound, not a file");
            return;
        }
        std::replace(sample.begin(), sample.end(), '\\', '/');
        std::string prefix = m_defaultPath;
        std::replace(prefix.begin(), prefix.end(), '\\', '/');
        const std::string relative = prefix + sample;
        const std::string path = relative[0] == '/' ? relative : m_root + "/" + relative;
        const int key = KeyOf(TextOr(opcodes, "key"), -1);
        int low = KeyOf(TextOr(opcodes, "lokey"), key >= 0 ? key : 0);
        int high = KeyOf(TextOr(opcodes, "hikey"), key >= 0 ? key : 127);
        const int center = KeyOf(TextOr(opcodes, "pitch_keycenter"), key >= 0 ? key : 60);
        const double transpose = NumberOr(opcodes, "transpose", 0);
        const double tune = NumberOr(opcodes, "tune", 0);
        Layer layer;
        layer.path = path;
        layer.velLow = static_cast<int>(std::clamp(NumberOr(opcodes, "lovel", 0), 0.0, 127.0));
        layer.velHigh = static_cast<int>(std::clamp(NumberOr(opcodes, "hivel", 127), 0.0, 127.0));
        // A voice plays its root key unshifted; transposing up by n plays the
        // sample's pitch at n keys lower.
        const long shift = std::lround(transpose + tune / 100.0);
        layer.rootKey = static_cast<int>(std::clamp(static_cast<long>(center) - shift, 0L, 127L));
        layer.detuneCents = tune - 100.0 * std::round(tune / 100.0);
        layer.gain = std::pow(10.0, NumberOr(opcodes, "volume", 0) / 20.0) *
                     std::clamp(NumberOr(opcodes, "amplitude", 100), 0.0, 100.0) / 100.0;
        const std::string mode = TextOr(opcodes, "loop_mode", TextOr(opcodes, "loopmode"));
        layer.loops = mode == "loop_continuous" || mode == "loop_sustain";
        layer.alternative = std::max(0, static_cast<int>(NumberOr(opcodes, "seq_position", 1)) - 1);
        if (opcodes.count("lorand") && NumberOr(opcodes, "lorand", 0) > 0)
            layer.alternative = std::max(layer.alternative, 1);
        if (!platform::isRegularFile(path)) {
            m_kit.dropped.emplace_back(path, "a region names it, but it is not there");
            return;
        }
        if (low > high)
            std::swap(low, high);
        const std::pair<int, int> keys{low, high};
        auto found = m_byKeys.find(keys);
        if (found == m_byKeys.end()) {
            Instrument instrument;
            instrument.name = low == high ? NameOfKey(low, sample)
                                          : NameOfKey(low, sample) + "-" + std::to_string(high);
            found = m_byKeys.emplace(keys, m_kit.instruments.size()).first;
            m_kit.instruments.push_back(std::move(instrument));
        }
        m_kit.instruments[found->second].layers.push_back(layer);
    }

    static std::string NameOfKey(int key, const std::string& sample)
    {
        const size_t slash = sample.find_last_of('/');
        std::string name = slash == std::string::npos ? sample : sample.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
        return name.empty() ? "key " + std::to_string(key) : name;
    }

    // Keep the sounds in the order of their keys, as a player's keyboard shows them.
    void Finish()
    {
        std::vector<Instrument> ordered;
        for (const auto& [keys, index] : m_byKeys)
            ordered.push_back(std::move(m_kit.instruments[index]));
        m_kit.instruments = std::move(ordered);
    }

    enum class Scope { None, Control, Global, Master, Group, Region, Other };

    Kit& m_kit;
    std::string& m_error;
    std::string m_root;
    std::string m_defaultPath;
    std::map<std::string, std::string> m_defines;
    Opcodes m_control, m_global, m_master, m_group, m_region;
    Scope m_scope = Scope::None;
    bool m_inRegion = false;
    std::map<std::pair<int, int>, size_t> m_byKeys;
};

} // namespace

bool ReadSfzKit(const std::string& sfzPath, Kit& kit, std::string& error)
{
    kit.kind = "SFZ file";
    return SfzReader(kit, error).Read(sfzPath);
}

} // namespace kits
