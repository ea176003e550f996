// Reads back a PNG that a test made the library write, as 0xRRGGBB pixels.
#pragma once

#include "platform/draw/Draw.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace player_test {

// An empty raster when the file cannot be read as a PNG.
inline platform::Raster ReadPng(const std::string& path)
{
    platform::Raster raster;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return raster;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return raster;
    raster.resize(static_cast<int>(image.width), static_cast<int>(image.height));
    for (size_t i = 0; i < raster.pixels().size(); ++i)
        raster.pixels()[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return raster;
}

} // namespace player_test
