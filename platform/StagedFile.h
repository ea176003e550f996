// A file written under a hidden temporary name beside its target and renamed
// over it only when complete, so a failed or stopped writer never destroys
// the previous file nor leaves a partial one under the target's name.
#pragma once

#include "platform/File.h"
#include "platform/FileSizeSignalGuard.h"

#include <string>

namespace platform {

class StagedFile {
public:
    enum class Link {
        Follow,  // a target named by the caller: a link is replaced where it leads
        Replace, // a file of our own making: a link in its place is replaced itself
    };
    // [in] target: the file to replace.
    // [in] tag: the start of the hidden names, e.g. ".voxbank-".
    StagedFile(const std::string& target, const std::string& tag, Link link = Link::Follow);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The target with links resolved.
    const std::string& target() const { return m_target; }
    // Refuses a target that could not be written in place (a folder, a file
    // without write permission; with Link::Replace, also one of another user); removes the staging files of writers
    // that no longer run, then creates a staging file of its own.
    bool create();
    // The data reaches the disk and the previous file's mode and owner are
    // taken over before the name moves, so a crash leaves either the old
    // file or the new one.
    bool commit();

    BinaryFile file;

private:
    std::string m_target;
    std::string m_tag;
    std::string m_staging;
    Link m_link;
    int m_pending = -1;
    bool m_committed = false;
    FileSizeSignalGuard m_fileSizeSignal;

    void discard();
    bool targetReplaceable() const;
};

// Removes the staging files "<tag><pid>-<n>.part" in folder whose process
// has ended and whose lock is free; the files of running writers stay.
void removeStaleStagingFiles(const std::string& folder, const std::string& tag);

} // namespace platform
