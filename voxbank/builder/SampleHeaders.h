// The first bytes of every sample a voice table names, read once and on
// several threads before the samples' formats are checked one by one in
// table order: the checks then find the header in memory instead of making
// a dozen small reads of each file on the caller's thread, and the pool
// later takes the same bytes instead of reading them again.
#pragma once

#include "platform/Riff.h"
#include "voxbank/common/VoiceTable.h"
#include "voxbank/soundbank/SampleHeads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SampleHeaders {
public:
    SampleHeaders() = default;
    // The heads look the paths up as views of the headers' own strings.
    SampleHeaders(const SampleHeaders&) = delete;
    SampleHeaders& operator=(const SampleHeaders&) = delete;

    // Reads the used slots of the table in the order ReadSampleFormats
    // walks them, each file once however many slots name it; every thread
    // is joined before it returns.
    void read(const Voices& table, int32_t voiceCount);
    // The bytes of the nth slot read (in that order) as a source that reads
    // the file itself past them, or null when the file could not be opened
    // or read: the caller then opens it itself, with the messages that gives.
    std::unique_ptr<platform::ByteSource> sourceOf(size_t slot) const;
    // Every file read, for the pool. Empty after an allocation failure.
    const SampleHeads& heads() const { return m_heads; }

    // Bytes read at the start of each file; a header with long text chunks
    // before its data reads the rest from the file. A sample of up to about
    // 2,000 frames lies in them whole.
    static constexpr size_t kPrefixBytes = 4096;

private:
    struct Header {
        std::string path;
        std::unique_ptr<platform::PrefixedFileSource> source; // null when it could not be read
    };
    std::vector<Header> m_headers; // one per distinct path, in the order of the heads
    std::vector<size_t> m_headerOfSlot;
    SampleHeads m_heads; // indexed by the headers' paths
};
