// Splits a stereo WAV file into two mono WAV files beside it: the first
// channel to "<name>_l.wav", the second to "<name>_r.wav", where <name> is
// the path without its last four characters. A build splits a stereo sample
// of a folder it cannot write into a folder of the application folder.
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

// Where the two halves of a stereo sample were written.
struct StereoHalves {
    std::string left, right;
};
// Splits the stereo file at path as SplitStereoWavFile does, beside it; when
// its folder cannot be written (read-only, or without permission), into a
// folder of that folder's own under "StereoHalves" of the application folder,
// with the same file names. 0 after a reported failure.
int SplitStereoSample(const std::string& path, StereoHalves& halves);

// The path of the left (right = false) or right half of a stereo file; empty
// when the file name has fewer than four characters to replace, since the
// cut would then reach into the folder part.
std::string StereoHalfPath(const std::string& path, bool right);
