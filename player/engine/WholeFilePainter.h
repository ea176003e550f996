// What the two pictures of a whole file share: the reader they read with,
// their size limit and how a picture is saved.
#pragma once

#include "platform/draw/Draw.h"
#include "player/WavePlay.h"

#include <string>

class WholeFilePainter : public CWavePlay {
protected:
    static constexpr int kMaxSide = 16384;

    // False after a message for a size outside 1x1 to kMaxSide a side.
    bool SizeAllowed(int width, int height)
    {
        if (width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide)
            return true;
        MyMessageBox("The picture size must be from 1x1 to 16384x16384", 0);
        return false;
    }

    // 1 when the picture is saved; 0 after the writer's message.
    int Save(const platform::Raster& raster, const std::string& pngPath)
    {
        std::string error;
        if (platform::savePng(raster, pngPath, error))
            return 1;
        MyMessageBox(error, 0);
        return 0;
    }
};
