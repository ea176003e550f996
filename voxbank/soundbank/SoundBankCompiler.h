// The sound bank stage of a data file build: instrument files and
// instrument list in the work folder "TempFolder" of the application folder;
// sample list, pool, mapping table, instrument data and addresses, built from
// the voices and written straight into the data file. It runs the
// sub-stages in order and keeps what they hand on:
//   InstrumentTableStage  voices -> instrument images
//   PlanInstrumentList    voices -> list text, group plan
//   InstrumentTableStage  voices + images + group plan -> instrument records
//   SampleList            instrument table + voices -> sample list, pool plan
//   WriteListedSoundBank  all of these -> mapping table, instrument data, pool
#pragma once

#include "platform/File.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/soundbank/InstrumentList.h"
#include "voxbank/soundbank/InstrumentTable.h"
#include "voxbank/soundbank/InstrumentTableStage.h"
#include "voxbank/soundbank/SampleHeads.h"
#include "voxbank/soundbank/SampleList.h"
#include "voxbank/soundbank/SoundBankWriter.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Something a build needs after the sound bank, checked once the bank has
// been planned and before its first sample is read, so that a build that
// cannot end well reads no sample. Its failure is reported only when
// nothing that the bank meets before it has failed.
struct BankPrecondition {
    std::function<bool()> holds;
    std::function<void()> report;
};

constexpr uint32_t kBankBase = soundbank_format::kBankBase;

class SoundBankCompiler {
public:
    using SAMPLE_INFO2 = SampleList::SAMPLE_INFO2;

    SoundBankCompiler() { Reset(); }
    SoundBankCompiler(const SoundBankCompiler&) = delete;
    SoundBankCompiler& operator=(const SoundBankCompiler&) = delete;

    void Reset();
    void FreeSampleList();

    // Compiles the sound bank of voices, whose instruments take their
    // parameter blocks from paramTemplate, straight into datFile at its
    // position and leaves the file positioned after it; nothing is appended
    // on failure. A failed precondition has been reported by its own report().
    // heads, when given, are the sample files' first bytes as the format
    // stage read them; they must stay unchanged until the call returns.
    int WriteSoundBank(std::span<const VoiceEntry> voices, const ParamTemplate& paramTemplate,
                       platform::BinaryFile& datFile, const BankPrecondition* precondition = nullptr,
                       const SampleHeads* heads = nullptr);
    // True when the last WriteSoundBank stopped because another build or
    // open held the application folder: its message says all there is.
    bool RefusedBusy() const { return m_refusedBusy; }
    // Everything from the instrument table on, from the instruments made
    // already and the groups of the voices, written at target.offset;
    // bankFile is the name the bank keeps in its mapping table.
    // beforeSamples and heads as WriteListedSoundBank takes them.
    int CompileSoundBank(std::span<const VoiceEntry> voices, const GroupPlan& groups, const BankTarget& target,
                         const std::string& bankFile, const std::function<bool()>& beforeSamples = {},
                         const SampleHeads* heads = nullptr);
    // What the last build gave the voices, for the caller's table: each
    // voice's instrument file path and each group start's name and program.
    void RecordIn(std::span<VoiceEntry> voices) const;

    // What the stages of the last build left.
    InstrumentTableStage& InstrumentStage() { return m_instrumentStage; }
    const InstrumentTable& Instruments() const { return m_instrumentStage.Table(); }
    const SampleList& Samples() const { return m_samples; }
    const CompiledBank& Compiled() const { return m_compiled; }
    const GroupPlan& Groups() const { return m_groups; }
    // Of the sound bank last compiled.
    uint32_t BankByteSum() const { return m_compiled.byteSum; }

private:
    InstrumentTableStage m_instrumentStage;
    SampleList m_samples;
    GroupPlan m_groups;
    CompiledBank m_compiled;
    bool m_refusedBusy = false;
};
