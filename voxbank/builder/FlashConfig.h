// The configure file chosen by the flash chip's identity, and the configure
// section copied from it to the end of a data block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class BinaryFile;
}

// The identity of the one flash chip a build is made for.
constexpr int kFlashVendor = 0xC2;
constexpr int kFlashDevice1 = 0x227E;
constexpr int kFlashDevice2 = 0x2222;
constexpr int kFlashDevice3 = 0x2201;

// The identity the last build wrote its configure section for.
extern int32_t g_nFlashVID;
extern int32_t g_nFlashPID1;
extern int32_t g_nFlashPID2;
extern int32_t g_nFlashPID3;

// The configure file the database of the application's Flash folder names
// for the identity, or empty when it names none (or one outside the folder).
std::string FindConfigureFile(int vid, int pid1, int pid2, int pid3);
// The configure section of configureFile, made in memory: its lines, each
// ended by one LF. Empty on success, else the message of the failure, which
// the caller reports when its turn comes.
std::string ReadConfigureSection(const std::string& configureFile, std::vector<uint8_t>& section);
// Appends the lines of configureFile to file; 0 after reporting a failure.
int WriteConfigureSection(platform::BinaryFile& file, const std::string& configureFile);
