// The sound bank compiler over the voice table of a whole builder, so that a
// test fills the table as a build would and then runs single stages.
#pragma once

#include "voxbank/builder/MakeUserVoice.h"
#include "voxbank/soundbank/SoundBankCompiler.h"

namespace testing_support {

struct BuilderInputs : CMakeUserVoice {
    using CMakeUserVoice::m_nTotalVoiceNo;
    using CMakeUserVoice::m_ParamTemplate;
    using CMakeUserVoice::VoiceTable;
};

struct SoundBankBuilder : BuilderInputs, SoundBankCompiler {
    SoundBankBuilder() : SoundBankCompiler(VoiceTable, m_nTotalVoiceNo, m_ParamTemplate) {}
    using SoundBankCompiler::SAMPLE_INFO2;
    using SoundBankCompiler::WriteSoundBank;
    void Init()
    {
        BuilderInputs::Init();
        Reset();
    }
};

} // namespace testing_support
