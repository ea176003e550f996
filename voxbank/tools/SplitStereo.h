// Splits a stereo WAV file into two mono WAV files beside it: the first
// channel to "<name>_l.wav", the second to "<name>_r.wav", where <name> is
// the path without its last four characters.
#pragma once

#include <string>

// 1 when both halves were written, 0 after a reported failure; 0 without a
// message (and without any file) when the form type is not "WAVE".
int SplitStereoWavFile(const char* path);

// The path of the left (right = false) or right half of a stereo file; empty
// when the file name has fewer than four characters to replace, since the
// cut would then reach into the folder part.
std::string StereoHalfPath(const std::string& path, bool right);
