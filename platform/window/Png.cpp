// savePng lives with the window system: libpng is linked into the player
// library only. The picture is encoded in memory and written as an output
// file, so a failed write leaves whatever stood at the path as it was.
#include "platform/draw/Draw.h"
#include "platform/OutputFile.h"

#include <png.h>

#include <cstring>
#include <new>

namespace platform {

namespace {

bool encodePng(const Raster& raster, std::vector<uint8_t>& encoded, std::string& error)
{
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
    png_alloc_size_t size = 0;
    bool encodedOk = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
    if (encodedOk) {
        encoded.resize(size);
        encodedOk = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
        encoded.resize(size);
    }
    if (!encodedOk)
        error = std::string("cannot encode the picture: ") + image.message;
    png_image_free(&image);
    return encodedOk;
}

} // namespace

bool savePng(const Raster& raster, const std::string& path, std::string& error)
{
    if (raster.width() <= 0 || raster.height() <= 0) {
        error = "cannot write an empty picture to " + path;
        return false;
    }
    std::vector<uint8_t> encoded;
    try {
        if (!encodePng(raster, encoded, error))
            return false;
    } catch (const std::bad_alloc&) {
        error = "cannot write " + path + ": not enough memory for the picture";
        return false;
    }
    return writeOutputFile(path, encoded, error);
}

} // namespace platform
