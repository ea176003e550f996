// Walks every chunk of a RIFF file held in memory, into LIST chunks, and
// checks that each chunk handed out lies inside its parent and the file.
#include "platform/Riff.h"

#include <cstdlib>

namespace {

using platform::FourCC;
using platform::RiffChunk;
using platform::RiffFile;
using platform::RiffStatus;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void Walk(RiffFile& riff, const RiffChunk& parent, int depth)
{
    const uint64_t parentEnd = parent.id == FourCC("RIFF") ? std::min(parent.end(), riff.size()) : parent.end();
    RiffChunk chunk;
    // Each step moves on by at least a header, so the walk ends.
    for (int steps = 0; steps < 100000; ++steps) {
        const uint64_t before = riff.position();
        if (riff.nextChunk(parent, chunk) != RiffStatus::Ok)
            return;
        Require(chunk.headerOffset >= before && chunk.end() <= parentEnd && chunk.end() <= riff.size());
        if (chunk.id == FourCC("LIST") && chunk.size >= 4 && depth < 8)
            Walk(riff, chunk, depth + 1);
        if (riff.ascend(chunk, &parent) != RiffStatus::Ok)
            std::abort(); // a chunk that was handed out always fits
        Require(riff.position() > before && riff.position() <= parentEnd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RiffFile riff;
    riff.attach(std::make_unique<platform::MemoryByteSource>(std::vector<uint8_t>(data, data + size)));
    RiffChunk form;
    if (riff.findRiff(FourCC("WAVE"), form) != RiffStatus::Ok)
        return 0;
    Require(form.dataOffset + 4 <= riff.size());
    Walk(riff, form, 0);

    // The lookups the readers make, each from the start of the form.
    for (const auto* id : {"fmt ", "data", "smpl"}) {
        uint32_t code = static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
                        (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
                        (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
                        (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
        Require(riff.seek(form.dataOffset + 4));
        RiffChunk found;
        if (riff.findChunk(form, code, found) == RiffStatus::Ok) {
            Require(found.id == code && found.end() <= riff.size() && riff.position() == found.dataOffset);
            std::vector<uint8_t> body(std::min<uint64_t>(found.size, 1u << 20));
            Require(riff.readExact(body.data(), body.size()));
        }
    }
    return 0;
}
