// A file system of a few dozen kilobytes of the test's own (a tmpfs mounted
// in the scratch folder, so root only), to fill up for real. Unmounted when
// the test ends.
#pragma once

#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace player_test {

class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t kilobytes)
    {
        m_folder = testing_support::ScratchFolder() + "small/";
        mkdir(m_folder.c_str(), 0755);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_mounted = true;
        else
            m_whyNot = "cannot mount a small tmpfs: " + std::string(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }
    // Ends with a slash.
    const std::string& folder() const { return m_folder; }

    // Writes a filler file until the disk is full but for about `left` bytes.
    void fillLeaving(size_t left)
    {
        const int fd = ::open((m_folder + "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const std::vector<uint8_t> block(4096, 0x5A);
        while (::write(fd, block.data(), block.size()) == ssize_t(block.size())) {
        }
        ::close(fd);
        // Give back what was asked for, rounded up to whole pages.
        struct stat info {};
        stat((m_folder + "filler").c_str(), &info);
        const off_t keep = info.st_size > off_t(left) ? info.st_size - off_t(left) : 0;
        truncate((m_folder + "filler").c_str(), keep - keep % 4096);
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_whyNot;
};

} // namespace player_test
