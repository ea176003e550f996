#include "TestSupport.h"

#include "voxbank/common/LittleEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <cctype>
#include <array>
#include <dirent.h>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::vector<Message>& Messages()
{
    static std::vector<Message> messages;
    return messages;
}

std::mutex& MessagesMutex()
{
    static std::mutex mutex;
    return mutex;
}

void ClearMessages()
{
    std::lock_guard lock(MessagesMutex());
    Messages().clear();
}

std::string MessageLog()
{
    std::lock_guard lock(MessagesMutex());
    std::string log;
    for (const Message& m : Messages())
        log += "[" + std::to_string(m.type) + "] " + m.text + "\n";
    return log;
}

std::vector<std::string> MessageTexts()
{
    std::lock_guard lock(MessagesMutex());
    std::vector<std::string> texts;
    for (const Message& m : Messages())
        texts.push_back(m.text);
    return texts;
}

std::string ScratchFolder()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::string folder = AppFolder() + "scratch-" + name + "/";
    mkdir(folder.c_str(), 0755);
    return folder;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

int RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> buffer{};
    std::string text;
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), got);
    int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> MakeChunk(const char id[4], const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> chunk;
    ByteWriter(chunk).bytes(id, 4).u32(static_cast<uint32_t>(body.size())).bytes(body.data(), body.size());
    if (body.size() % 2)
        chunk.push_back(0);
    return chunk;
}

std::vector<uint8_t> MakeWav(const WavSpec& wavShape)
{
    std::vector<uint8_t> fmt;
    uint16_t blockAlign = static_cast<uint16_t>(wavShape.channels * wavShape.bits / 8);
    ByteWriter(fmt)
        .u16(wavShape.formatTag)
        .u16(wavShape.channels)
        .u32(wavShape.sampleRate)
        .u32(wavShape.sampleRate * blockAlign)
        .u16(blockAlign)
        .u16(wavShape.bits);

    std::vector<uint8_t> body;
    ByteWriter riff(body);
    riff.bytes("WAVE", 4);
    for (const auto& chunk : wavShape.chunksBeforeFmt)
        riff.bytes(chunk.data(), chunk.size());
    auto fmtChunk = MakeChunk("fmt ", fmt);
    riff.bytes(fmtChunk.data(), fmtChunk.size());
    if (wavShape.withSmpl) {
        std::vector<uint8_t> smpl;
        ByteWriter s(smpl);
        s.u32(0).u32(0).u32(wavShape.samplePeriod).u32(wavShape.unityNote).u32(wavShape.pitchFraction).u32(0).u32(0);
        s.u32(static_cast<uint32_t>(wavShape.loops.size())).u32(0);
        for (const auto& [start, end] : wavShape.loops)
            s.u32(0).u32(0).u32(start).u32(end).u32(0).u32(0);
        auto smplChunk = MakeChunk("smpl", smpl);
        riff.bytes(smplChunk.data(), smplChunk.size());
    }
    auto dataChunk = MakeChunk("data", wavShape.data);
    riff.bytes(dataChunk.data(), dataChunk.size());
    for (const auto& chunk : wavShape.chunksAfterData)
        riff.bytes(chunk.data(), chunk.size());

    std::vector<uint8_t> file;
    ByteWriter(file).bytes("RIFF", 4).u32(static_cast<uint32_t>(body.size())).bytes(body.data(), body.size());
    return file;
}

std::vector<ChunkBytes> SplitChunks(const std::vector<uint8_t>& file)
{
    std::vector<ChunkBytes> chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = LoadU32(file.data() + at + 4);
        if (size > file.size() - at - 8) {
            ADD_FAILURE() << "chunk past the end at " << at;
            break;
        }
        chunks.push_back({std::string(reinterpret_cast<const char*>(file.data() + at), 4),
                          std::vector<uint8_t>(file.begin() + static_cast<long>(at) + 8,
                                               file.begin() + static_cast<long>(at) + 8 + size)});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

std::vector<uint8_t> JoinChunks(const std::vector<ChunkBytes>& chunks, const char form[4])
{
    std::vector<uint8_t> body;
    ByteWriter(body).bytes(form, 4);
    for (const ChunkBytes& chunk : chunks) {
        auto whole = MakeChunk(chunk.id.c_str(), chunk.body);
        body.insert(body.end(), whole.begin(), whole.end());
    }
    std::vector<uint8_t> file;
    ByteWriter(file).bytes("RIFF", 4).u32(static_cast<uint32_t>(body.size())).bytes(body.data(), body.size());
    return file;
}

bool WriteSparseWav(const std::string& path, uint16_t channels, uint16_t bits, uint32_t dataSize)
{
    WavSpec shape;
    shape.channels = channels;
    shape.bits = bits;
    shape.data = PatternBytes(24, 5);
    std::vector<uint8_t> wav = MakeWav(shape);
    const size_t header = wav.size() - shape.data.size();
    StoreU32(wav.data() + 4, static_cast<uint32_t>(header - 8 + dataSize));
    StoreU32(wav.data() + header - 4, dataSize);
    WriteFile(path, wav);
    return truncate(path.c_str(), static_cast<off_t>(header + dataSize)) == 0;
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

ThreadSetting::ThreadSetting(const char* value)
{
    if (const char* before = std::getenv("VOXBANK_THREADS"))
        m_before = before;
    if (value != nullptr)
        setenv("VOXBANK_THREADS", value, 1);
    else
        unsetenv("VOXBANK_THREADS");
}

ThreadSetting::~ThreadSetting()
{
    if (m_before)
        setenv("VOXBANK_THREADS", m_before->c_str(), 1);
    else
        unsetenv("VOXBANK_THREADS");
}

} // namespace testing_support
