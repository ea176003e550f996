// The sound bank stages over the voice table of a whole builder, so that a
// test fills the table as a build would and then runs single stages.
#pragma once

#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/soundbank/InstrumentList.h"
#include "voxbank/soundbank/InstrumentTableStage.h"
#include "voxbank/soundbank/SampleList.h"
#include "voxbank/soundbank/SoundBankCompiler.h"

#include <span>
#include <string>
#include <vector>

namespace platform {
class BinaryFile;
}

namespace testing_support {

struct BuilderInputs : CMakeUserVoice {
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::m_ParamTemplate;
    using CMakeUserVoice::m_SoundBank;
    using CMakeUserVoice::VoiceTable;
};

struct SoundBankBuilder : BuilderInputs {
    // The sample list stage on its own.
    SampleList samples;

    // The voices counted, as a build hands them to its stages.
    std::span<VoiceEntry> InUse();

    // The instrument stage of m_SoundBank, whose instruments its whole-bank
    // steps take.
    InstrumentTableStage& Instruments() { return m_SoundBank.InstrumentStage(); }
    InstrumentTable& Table() { return Instruments().Table(); }
    // One voice's instrument file, from the builder's template, named apart
    // from the instruments of the voices before it.
    int MakeInstrumentFile(int voiceIndex, const std::vector<std::string>& samplePaths);
    // The path the instrument stage gave voice i, or empty.
    std::string InstrumentPath(int voiceIndex);
    // The sound bank stage of a build over the counted voices, which then
    // get what the bank gave them, as a build's voice table does.
    int WriteSoundBank(platform::BinaryFile& datFile);
    void Init()
    {
        BuilderInputs::Init();
        samples.Clear();
    }
};

// The sound bank as a file of its own, for looking at it: everything from
// the instrument table on, from the instruments made already.
int MakeSoundBank(SoundBankBuilder& b, const std::string& bankFile);
// The pool as a file of its own ("TempSample.data" in the work folder).
int WriteTempSampleFile(SampleList& samples);
// The instrument list of the voices as a file of its own.
int CreateInstrumentListFile(std::span<const VoiceEntry> voices, const std::string& listFile);

} // namespace testing_support
