// The sound bank stages over the voice table of a whole builder, so that a
// test fills the table as a build would and then runs single stages.
#pragma once

#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/soundbank/InstrumentTableStage.h"
#include "voxbank/soundbank/SampleList.h"
#include "voxbank/soundbank/SoundBankCompiler.h"

namespace testing_support {

struct BuilderInputs : CMakeUserVoice {
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::m_ParamTemplate;
    using CMakeUserVoice::m_SoundBank;
    using CMakeUserVoice::VoiceTable;
};

struct SoundBankBuilder : BuilderInputs {
    // The sample list stage on its own, over the same voice table.
    SampleList samples{VoiceTable, m_nTotalVoiceNo};

    // The instrument stage of m_SoundBank, whose instruments its whole-bank
    // steps take.
    InstrumentTableStage& Instruments() { return m_SoundBank.InstrumentStage(); }
    InstrumentTable& Table() { return Instruments().Table(); }
    void Init()
    {
        BuilderInputs::Init();
        samples.Clear();
    }
};

} // namespace testing_support
