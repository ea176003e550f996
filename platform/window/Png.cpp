// savePng lives with the window system: libpng is linked into the player
// library only.
#include "platform/Draw.h"

#include <png.h>

#include <cstring>

namespace platform {

bool savePng(const Raster& raster, const std::string& path, std::string& error)
{
    if (raster.width() <= 0 || raster.height() <= 0) {
        error = "cannot write an empty picture to " + path;
        return false;
    }
    std::vector<uint8_t> rgb(raster.pixels().size() * 3);
    for (size_t i = 0; i < raster.pixels().size(); ++i) {
        uint32_t pixel = raster.pixels()[i];
        rgb[3 * i] = static_cast<uint8_t>(pixel >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixel >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixel);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(raster.width());
    image.height = static_cast<png_uint_32>(raster.height());
    image.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    if (!written)
        error = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return written;
}

} // namespace platform
