/* The player class of libsamplescope for C++ hosts (C++20): a host makes
   CWavePlay objects of its own, or derives from the class, instead of the
   one player behind the plain functions of samplescope.h.

   Compile with both include folders of the install on the path, as
   `pkg-config --cflags samplescope` and the CMake target
   voxbank::samplescope give them: PREFIX/include and
   PREFIX/include/samplescope, where the class's own headers lie. */
#ifndef SAMPLESCOPE_CWAVEPLAY_H
#define SAMPLESCOPE_CWAVEPLAY_H

#include "samplescope.h"

#include "player/WavePlay.h"

#endif /* SAMPLESCOPE_CWAVEPLAY_H */
