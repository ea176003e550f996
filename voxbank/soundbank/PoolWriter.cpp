#include "voxbank/soundbank/PoolWriter.h"

#include "platform/Riff.h"
#include "platform/Workers.h"
#include "voxbank/common/ByteSum.h"
#include "voxbank/common/FixedText.h"
#include "voxbank/common/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using SAMPLE_INFO2 = SampleList::SAMPLE_INFO2;
using Failure = PoolWriter::Failure;

// Words made and written at a time: small enough to stay in the processor's
// cache between the read, the byte sum and the write.
constexpr size_t kPieceWords = size_t{1} << 17;

uint64_t RunBytesOf(const SAMPLE_INFO2& record) { return (static_cast<uint64_t>(record.dwLoopEnd) + 1) * 2; }

// The bytes of its data chunk a sample must have for the pool.
uint64_t NeededBytesOf(const SAMPLE_INFO2& record)
{
    if (record.nBits == 16)
        return RunBytesOf(record);
    return record.nBits == 8 ? record.dwDataSize : 0;
}

struct DataChunk {
    uint64_t offset = 0;
    uint64_t available = 0; // bytes of the body that the file really holds
};

// The body of the first "data" chunk met by walking the chunks of the RIFF
// form, found by the same reader that accepted the file; a "data" text
// inside another chunk is not sample data.
bool FindDataChunk(platform::RiffFile& wav, DataChunk& chunk)
{
    platform::RiffChunk riff, data;
    if (wav.findRiff(platform::FourCC("WAVE"), riff) != platform::RiffStatus::Ok)
        return false;
    platform::RiffStatus status = wav.findChunk(riff, platform::FourCC("data"), data);
    // A data chunk cut short still names its samples; the caller tells a
    // too short body apart.
    bool cut = (status == platform::RiffStatus::Truncated || status == platform::RiffStatus::Malformed) &&
               data.id == platform::FourCC("data");
    if (status != platform::RiffStatus::Ok && !cut)
        return false;
    const uint64_t end = std::min(riff.end(), wav.size());
    chunk.offset = data.dataOffset;
    chunk.available = std::min<uint64_t>(data.size, end - data.dataOffset);
    return true;
}

// A file replaced since the format stage must not be stored under the old
// file's format.
bool HasRecordedFormat(platform::RiffFile& wav, int32_t bits)
{
    platform::RiffChunk riff, fmt;
    if (wav.findRiff(platform::FourCC("WAVE"), riff) != platform::RiffStatus::Ok ||
        wav.findChunk(riff, platform::FourCC("fmt "), fmt) != platform::RiffStatus::Ok || fmt.size < 16)
        return false;
    uint8_t format[16];
    if (!wav.readExact(format, sizeof format))
        return false;
    return LoadU16(format) == 1 && LoadU16(format + 2) == 1 && LoadU16(format + 14) == bits;
}

// Bytes read at once from the start of a sample file: the chunk walk finds
// the usual header in them, and a short sample's words come with it.
constexpr size_t kHeadBytes = 4096;

// Whether the file at path is still the one whose stamp the format stage
// took when it read head.
bool StillAsRead(const std::string& path, const SampleHead& head)
{
    platform::FileStamp now;
    return platform::stampOf(path, now) && now == head.stamp;
}

// A sample file whose first bytes are read in one call, or taken as the
// format stage read them while the file still has the stamp it had then;
// reads past them go to the file. A file that such a head holds whole is
// not opened at all.
class HeadedFileSource final : public platform::ByteSource {
public:
    bool open(const std::string& path, const SampleHead* held)
    {
        if (held && held->whole() && StillAsRead(path, *held))
            return adopt(*held);
        platform::FileStamp now;
        if (!m_file.openForReading(path, now))
            return false;
        if (held && now == held->stamp)
            return adopt(*held);
        // A file changed since, or never read ahead: its head is read here.
        m_size = now.size;
        m_own.resize(static_cast<size_t>(std::min<uint64_t>(m_size, kHeadBytes)));
        m_own.resize(m_file.readAt(0, m_own.data(), m_own.size()));
        m_head = m_own.data();
        m_headSize = m_own.size();
        return true;
    }
    uint64_t size() const override { return m_size; }
    size_t readAt(uint64_t offset, void* buffer, size_t count) override
    {
        size_t fromHead = 0;
        if (offset < m_headSize) {
            fromHead = static_cast<size_t>(std::min<uint64_t>(count, m_headSize - offset));
            std::memcpy(buffer, m_head + offset, fromHead);
            if (fromHead == count)
                return count;
        }
        return fromHead + m_file.readAt(offset + fromHead, static_cast<uint8_t*>(buffer) + fromHead, count - fromHead);
    }
    bool writeAt(uint64_t, const void*, size_t) override { return false; }
    bool writable() const override { return false; }

private:
    bool adopt(const SampleHead& held)
    {
        m_size = held.stamp.size;
        m_head = held.bytes->data();
        m_headSize = held.bytes->size();
        return true;
    }

    platform::BinaryFile m_file; // closed while the head is the whole file
    uint64_t m_size = 0;
    const uint8_t* m_head = nullptr;
    size_t m_headSize = 0;
    std::vector<uint8_t> m_own; // the head when this source read it
};

// The data chunk of one sample file, read piece by piece.
class SampleFile {
public:
    Failure open(const SAMPLE_INFO2& record, const SampleHeads* heads)
    {
        const std::string path = TextOf(record.szFilePath);
        const SampleHead* held = heads ? heads->find(path) : nullptr;
        auto source = std::make_unique<HeadedFileSource>();
        if (!source->open(path, held))
            return Failure::Open;
        m_wav.attach(std::move(source));
        if (!HasRecordedFormat(m_wav, record.nBits))
            return Failure::Changed;
        if (!FindDataChunk(m_wav, m_data))
            return Failure::NoData;
        if (NeededBytesOf(record) > m_data.available)
            return Failure::Short;
        return Failure::None;
    }

    // count bytes from offset of the data chunk's body.
    bool read(uint64_t offset, uint8_t* buffer, size_t count)
    {
        return count == 0 || m_wav.source()->readAt(m_data.offset + offset, buffer, count) == count;
    }

private:
    platform::RiffFile m_wav;
    DataChunk m_data;
};

// The words of 8-bit samples: WAV 8-bit data is unsigned around 0x80, the
// pool holds it signed, low[k] in the low byte and high[k] in the high byte
// of word k.
void InterleaveSigned(const uint8_t* low, const uint8_t* high, uint8_t* words, size_t count)
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (; k + 16 <= count; k += 16) {
        const __m128i l = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low + k)), flip);
        const __m128i h = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high + k)), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 2 * k), _mm_unpacklo_epi8(l, h));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 2 * k + 16), _mm_unpackhi_epi8(l, h));
    }
#endif
    for (; k < count; ++k) {
        words[2 * k] = static_cast<uint8_t>(low[k] - 0x80);
        words[2 * k + 1] = static_cast<uint8_t>(high[k] - 0x80);
    }
}

// WAV 8-bit silence from bytes[from] up to bytes[to].
void FillSilence(uint8_t* bytes, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k)
        bytes[k] = 0x80;
}

// Lowers target to value unless it is lower already.
void LowerTo(std::atomic<size_t>& target, size_t value)
{
    size_t seen = target.load();
    while (value < seen && !target.compare_exchange_weak(seen, value)) {
    }
}

// Starts the write-back of the pool in long stretches, each as soon as all
// its runs are written, whichever threads wrote them: few large requests
// keep the disk busy while the samples are still being read.
class WriteBack {
public:
    WriteBack(const BankTarget& target, const std::vector<PoolRun>& runs)
        : m_target(target), m_runs(runs), m_done(std::make_unique<std::atomic<bool>[]>(runs.size()))
    {}

    // From any thread, once per run, written or not.
    void runDone(size_t run)
    {
        m_done[run].store(true, std::memory_order_release);
        // One thread at a time looks for the stretch; a run it misses is
        // taken up by the next one or by finish().
        if (m_scanning.exchange(true, std::memory_order_acquire))
            return;
        while (m_next < m_runs.size() && m_done[m_next].load(std::memory_order_acquire))
            ++m_next;
        if (stretchBytes() >= kStretch)
            start();
        m_scanning.store(false, std::memory_order_release);
    }

    // After the workers are joined.
    void finish()
    {
        m_next = m_runs.size();
        if (stretchBytes() > 0)
            start();
    }

private:
    static constexpr uint64_t kStretch = uint64_t{8} << 20;

    uint64_t endOf(size_t run) const { return run < m_runs.size() ? m_runs[run].address : endOfPool(); }
    uint64_t endOfPool() const { return m_runs.empty() ? 0 : m_runs.back().address + m_runs.back().bytes; }
    uint64_t stretchBytes() const { return endOf(m_next) - endOf(m_started); }
    void start()
    {
        m_target.file.startWriteBack(m_target.offset + endOf(m_started), stretchBytes());
        m_started = m_next;
    }

    const BankTarget& m_target;
    const std::vector<PoolRun>& m_runs;
    std::unique_ptr<std::atomic<bool>[]> m_done;
    std::atomic<bool> m_scanning{false};
    size_t m_next = 0;    // the first run not yet seen done
    size_t m_started = 0; // the first run whose write-back has not been started
};

} // namespace

// The piece buffers of one task at a time; a task claims a free set.
struct PoolWriter::Buffers {
    std::vector<uint8_t> high;
    std::vector<uint8_t> low;
    std::vector<uint8_t> words;
    std::atomic<bool> busy{false};
};

PoolWriter::PoolWriter(const SampleRecords& samples, const PoolPlan& plan, BankTarget target, const SampleHeads* heads)
    : m_samples(samples), m_plan(plan), m_target(std::move(target)), m_heads(heads)
{}

bool PoolWriter::write()
{
    const size_t runs = m_plan.runs.size();
    const size_t tasks = runs + (m_plan.refused != PoolRun::kNone ? 1 : 0);
    m_results.assign(tasks, RunResult{});
    m_firstFailed.store(PoolRun::kNone);
    // The buffers are made here, one set per thread, so that what a build
    // allocates does not depend on which thread runs which task.
    uint64_t longestRun = 0;
    for (const PoolRun& run : m_plan.runs)
        longestRun = std::max(longestRun, run.bytes);
    const size_t pieceWords = static_cast<size_t>(std::min<uint64_t>(kPieceWords, longestRun / 2));
    const size_t sets = std::max(1u, platform::workerThreads());
    auto buffers = std::make_unique<Buffers[]>(sets);
    for (size_t i = 0; i < sets; ++i) {
        buffers[i].words.resize(2 * pieceWords);
        buffers[i].high.resize(pieceWords);
        buffers[i].low.resize(pieceWords);
    }
    WriteBack writeBack(m_target, m_plan.runs);
    platform::runTasks(tasks, [&](size_t task) {
        Buffers* claimed = nullptr;
        for (size_t i = 0; i < sets && !claimed; ++i)
            if (!buffers[i].busy.exchange(true, std::memory_order_acquire))
                claimed = &buffers[i];
        runTask(task, claimed, pieceWords);
        if (claimed)
            claimed->busy.store(false, std::memory_order_release);
        if (task < runs)
            writeBack.runDone(task);
        // A failure does not stop the others: a run before it may still
        // fail, and the first failure in list order is the one reported.
        return true;
    });
    writeBack.finish();
    pickFirstFailure();
    return m_failure == Failure::None;
}

uint32_t PoolWriter::byteSum() const
{
    uint32_t sum = 0;
    for (const RunResult& result : m_results)
        sum += result.sum;
    return sum;
}

void PoolWriter::runTask(size_t task, Buffers* buffers, size_t pieceWords)
{
    const bool refusedSample = task == m_plan.runs.size();
    size_t sample = refusedSample ? m_plan.refused : m_plan.runs[task].owner;
    // Everything after a failure is decided by it.
    if (sample > m_firstFailed.load())
        return;
    try {
        if (refusedSample)
            return checkRefusedSample();
        // More threads than sets only when the setting changed meanwhile.
        Buffers spare;
        if (!buffers) {
            spare.words.resize(2 * pieceWords);
            spare.high.resize(pieceWords);
            spare.low.resize(pieceWords);
        }
        writeRun(task, buffers ? *buffers : spare, sample);
    } catch (const std::bad_alloc&) {
        RunResult& result = m_results[task];
        (!refusedSample && sample == m_plan.runs[task].partner ? result.partner : result.owner) = Failure::NoMemory;
        noteFailure(sample);
    }
}

void PoolWriter::checkRefusedSample()
{
    SampleFile file;
    const Failure failure = file.open(*m_samples[m_plan.refused], m_heads);
    if (failure != Failure::None) {
        m_results.back().owner = failure;
        noteFailure(m_plan.refused);
    }
}

// The files one run reads: the owner's samples and, for 8-bit data, the
// partner's in the low bytes.
struct PoolWriter::RunSources {
    const SAMPLE_INFO2& owner;
    const SAMPLE_INFO2* partner; // null without one, or once its file failed
    SampleFile ownerFile;
    SampleFile partnerFile;
};

void PoolWriter::writeRun(size_t task, Buffers& buffers, size_t& sampleInWork)
{
    const PoolRun& run = m_plan.runs[task];
    RunResult& result = m_results[task];
    RunSources sources{*m_samples[run.owner], nullptr, {}, {}};
    if ((result.owner = sources.ownerFile.open(sources.owner, m_heads)) != Failure::None)
        return noteFailure(run.owner);

    sources.partner = run.partner != PoolRun::kNone ? m_samples[run.partner].get() : nullptr;
    if (sources.partner) {
        sampleInWork = run.partner;
        if ((result.partner = sources.partnerFile.open(*sources.partner, m_heads)) != Failure::None) {
            noteFailure(run.partner);
            sources.partner = nullptr;
        }
        sampleInWork = run.owner;
    }

    for (uint64_t done = 0; done < run.bytes;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(run.bytes - done, buffers.words.size()));
        uint8_t* words = buffers.words.data();
        if (!readPiece(run, result, sources, done, piece, buffers))
            return noteFailure(run.owner);
        result.sum += ByteSum(words, static_cast<int32_t>(piece));
        if (!m_target.file.writeAt(m_target.offset + run.address + done, words, piece)) {
            result.owner = Failure::Write;
            return noteFailure(run.owner);
        }
        done += piece;
    }
}

bool PoolWriter::readPiece(const PoolRun& run, RunResult& result, RunSources& sources, uint64_t done, size_t piece,
                           Buffers& buffers)
{
    uint8_t* words = buffers.words.data();
    if (sources.owner.nBits == 16) {
        if (!sources.ownerFile.read(done, words, piece)) {
            result.owner = Failure::Open;
            return false;
        }
        return true;
    }
    // High bytes: the owner's samples, 0 past its data. Low bytes: the
    // partner's, 0 past its data or without one. The list stage makes a
    // partner no longer than the run it joins.
    const uint64_t first = done / 2;
    const size_t count = piece / 2;
    auto within = [&](uint32_t size) {
        return static_cast<size_t>(std::min<uint64_t>(count, size > first ? size - first : 0));
    };
    const size_t highCount = within(sources.owner.dwDataSize);
    if (!sources.ownerFile.read(first, buffers.high.data(), highCount)) {
        result.owner = Failure::Open;
        return false;
    }
    size_t lowCount = sources.partner ? within(sources.partner->dwDataSize) : 0;
    if (sources.partner && !sources.partnerFile.read(first, buffers.low.data(), lowCount)) {
        result.partner = Failure::Open;
        noteFailure(run.partner);
        sources.partner = nullptr;
        lowCount = 0;
    }
    // Silence past a sample's data becomes 0.
    FillSilence(buffers.high.data(), highCount, count);
    FillSilence(buffers.low.data(), lowCount, count);
    InterleaveSigned(buffers.low.data(), buffers.high.data(), words, count);
    return true;
}

void PoolWriter::noteFailure(size_t sample) { LowerTo(m_firstFailed, sample); }

void PoolWriter::pickFirstFailure()
{
    m_failedSample = PoolRun::kNone;
    m_failure = Failure::None;
    auto consider = [this](size_t sample, Failure failure) {
        if (failure != Failure::None && sample < m_failedSample) {
            m_failedSample = sample;
            m_failure = failure;
        }
    };
    for (size_t task = 0; task < m_results.size(); ++task) {
        if (task == m_plan.runs.size()) {
            consider(m_plan.refused, m_results[task].owner);
            continue;
        }
        consider(m_plan.runs[task].owner, m_results[task].owner);
        consider(m_plan.runs[task].partner, m_results[task].partner);
    }
}

std::string PoolWriter::failureMessage() const
{
    if (m_failure == Failure::Write)
        return m_target.writeFailed;
    const std::string path = m_failedSample < m_samples.size() ? TextOf(m_samples[m_failedSample]->szFilePath) : "";
    switch (m_failure) {
    case Failure::Open: return "Open sample file failed: " + path;
    case Failure::Changed: return "The sample file changed during the build: " + path;
    case Failure::NoData: return "Can't find the sample data in this file: " + path;
    case Failure::Short: return "The sample data is shorter than its header says: " + path;
    case Failure::NoMemory: return "Allocate memory failed: " + path;
    case Failure::None:
    case Failure::Write: break;
    }
    return {};
}
