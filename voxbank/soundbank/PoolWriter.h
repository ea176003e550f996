// Writes a planned sample pool: each run's words are made once, in memory
// piece by piece, and written straight to their final place in the target
// file. Runs are shared out to worker threads; every thread is joined before
// write() returns.
#pragma once

#include "platform/File.h"
#include "voxbank/soundbank/PoolPlan.h"
#include "voxbank/soundbank/SampleHeads.h"
#include "voxbank/soundbank/SampleList.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where compiled bytes go: a file, the offset of the part in it, and the
// message a failed write of that part gets.
struct BankTarget {
    platform::BinaryFile& file;
    uint64_t offset;
    std::string writeFailed;
};

class PoolWriter {
public:
    using SampleRecords = SampleList::RecordList;
    enum class Failure { None, Open, Changed, NoData, Short, NoMemory, Write };

    // samples, plan and heads must stay unchanged while the writer lives.
    // heads, when given, spare reading again what the format stage read.
    PoolWriter(const SampleRecords& samples, const PoolPlan& plan, BankTarget target,
               const SampleHeads* heads = nullptr);
    PoolWriter(const PoolWriter&) = delete;
    PoolWriter& operator=(const PoolWriter&) = delete;

    // Writes every run. The file of a sample the plan refused is checked as
    // well, since a build that read the samples in list order meets its
    // faults first. False when any sample or write failed.
    bool write();

    // Byte sum of everything written.
    uint32_t byteSum() const;
    // The failure that comes first in list order, the same whatever the
    // number of threads; PoolRun::kNone and Failure::None without one.
    size_t failedSample() const { return m_failedSample; }
    Failure failure() const { return m_failure; }
    std::string failureMessage() const;

private:
    struct Buffers;
    struct RunSources;
    struct RunResult {
        Failure owner = Failure::None;
        Failure partner = Failure::None;
        uint32_t sum = 0;
    };

    const SampleRecords& m_samples;
    const PoolPlan& m_plan;
    BankTarget m_target;
    const SampleHeads* m_heads;
    std::vector<RunResult> m_results; // one per run, then one for the refused sample
    std::atomic<size_t> m_firstFailed{PoolRun::kNone};
    size_t m_failedSample = PoolRun::kNone;
    Failure m_failure = Failure::None;

    void runTask(size_t task, Buffers* buffers, size_t pieceWords);
    void writeRun(size_t task, Buffers& buffers, size_t& sampleInWork);
    // One piece of a run's words into buffers.words; false (with the
    // owner's failure set) when the owner's file cannot be read.
    bool readPiece(const PoolRun& run, RunResult& result, RunSources& sources, uint64_t done, size_t piece,
                   Buffers& buffers);
    void checkRefusedSample();
    void noteFailure(size_t sample);
    void pickFirstFailure();
};
