// The open's last step on a decomposer's file on disk, for tests that look
// at the steps one by one: the open itself writes each WAV file finished.
#pragma once

#include <string>

namespace testing_support {

// Gives 8-bit samples the offset WAV wants (128); false when the file could
// not be read or written.
bool RestoreWav(const std::string& path);

} // namespace testing_support
