// The sound bank stage of a data file build: instrument files and
// instrument list in the work folder "TempFolder" of the application folder;
// sample list, pool, mapping table, instrument data and addresses, built from
// a voice table and written straight into the data file. It runs the
// sub-stages in order and keeps what they hand on:
//   InstrumentTableStage  voices -> instrument images and records
//   InstrumentList        voices -> list text, group names and programs
//   SampleList            instrument table + voice table -> sample list, pool plan
//   WriteListedSoundBank  all of these -> mapping table, instrument data, pool
#pragma once

#include "platform/File.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/format/SoundBankFormat.h"
#include "voxbank/soundbank/InstrumentTable.h"
#include "voxbank/soundbank/InstrumentTableStage.h"
#include "voxbank/soundbank/SampleList.h"
#include "voxbank/soundbank/SoundBankWriter.h"

#include <cstdint>
#include <functional>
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

    // Reads the voice table and the parameter template of the caller, and
    // writes the instrument file paths into the voice table.
    SoundBankCompiler(Voices& voices, const int32_t& voiceCount, const uint8_t (&paramTemplate)[kParamBlockSize])
        : m_voices(voices), m_voiceCount(voiceCount), m_instrumentStage(voices, voiceCount, paramTemplate),
          m_samples(voices, voiceCount)
    {
        Reset();
    }
    SoundBankCompiler(const SoundBankCompiler&) = delete;
    SoundBankCompiler& operator=(const SoundBankCompiler&) = delete;

    void Reset();
    void FreeSampleList();

    // Compiles the sound bank straight into datFile at its position and
    // leaves the file positioned after it; nothing is appended on failure.
    // A failed precondition has been reported by its own report().
    int WriteSoundBank(platform::BinaryFile& datFile, const BankPrecondition* precondition = nullptr);
    // True when the last WriteSoundBank stopped because another build or
    // open held the application folder: its message says all there is.
    bool RefusedBusy() const { return m_refusedBusy; }
    // The sound bank as a file of its own, for looking at it, from the
    // instruments made already.
    int MakeSoundBank(std::string bankFile);
    // Everything from the instrument table on, written into file from
    // bankOffset; writeFailed is the message of a failed write.
    int CompileSoundBank(platform::BinaryFile& file, uint64_t bankOffset, const std::string& writeFailed);

    // What the stages of the last build left.
    InstrumentTableStage& InstrumentStage() { return m_instrumentStage; }
    const InstrumentTable& Instruments() const { return m_instrumentStage.Table(); }
    const SampleList& Samples() const { return m_samples; }
    const CompiledBank& Compiled() const { return m_compiled; }
    // Of the sound bank last compiled.
    uint32_t BankByteSum() const { return m_compiled.byteSum; }

private:
    // The instrument table from the voices, then the sample list from it.
    int ListSamples();
    int WriteListedBank(platform::BinaryFile& file, uint64_t bankOffset, const std::string& writeFailed,
                        const std::function<bool()>& beforeSamples = {});

    Voices& m_voices;
    const int32_t& m_voiceCount;
    InstrumentTableStage m_instrumentStage;
    SampleList m_samples;
    std::string m_bankFile; // the name the bank keeps in its mapping table
    CompiledBank m_compiled;
    bool m_refusedBusy = false;
};
