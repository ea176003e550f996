// The byte helpers live with the platform layer, which the WAV layout and
// the player use too.
#pragma once

#include "platform/LittleEndian.h"
