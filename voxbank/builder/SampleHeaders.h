// The first bytes of every sample a voice table names, read once and on
// several threads before the samples' formats are checked one by one in
// table order: the checks then find the header in memory instead of making
// a dozen small reads of each file on the caller's thread.
#pragma once

#include "platform/Riff.h"
#include "voxbank/common/VoiceTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SampleHeaders {
public:
    // Reads the used slots of the table in the order ReadSampleFormats
    // walks them; every thread is joined before it returns.
    void read(const Voices& table, int32_t voiceCount);
    // The bytes of the nth slot read (in that order) as a source that reads
    // the file itself past them, or null when the file could not be opened
    // or read: the caller then opens it itself, with the messages that gives.
    std::unique_ptr<platform::ByteSource> sourceOf(size_t slot);

    // Bytes read at the start of each file; a header with long text chunks
    // before its data reads the rest from the file.
    static constexpr size_t kPrefixBytes = 4096;

private:
    struct Header {
        std::string path;
        std::unique_ptr<platform::PrefixedFileSource> source; // null when it could not be read
    };
    std::vector<Header> m_headers;
};
