// Splits a stereo WAV file into two mono WAV files beside it: the first
// channel to "<name>_l.wav", the second to "<name>_r.wav", where <name> is
// the path without its last four characters.
#pragma once

#include <memory>
#include <string>

namespace platform {
class ByteSource;
}

// 1 when both halves were written, 0 after a reported failure (halves that
// would not fit the sample memory are refused before any is written); 0
// without a message (and without any file) when the form type is not "WAVE".
int SplitStereoWavFile(const char* path);
// The same for the stereo file's bytes taken from source; path names the
// halves and the messages only.
int SplitStereoWavFrom(std::unique_ptr<platform::ByteSource> source, const std::string& path);

// The path of the left (right = false) or right half of a stereo file; empty
// when the file name has fewer than four characters to replace, since the
// cut would then reach into the folder part.
std::string StereoHalfPath(const std::string& path, bool right);
