#include "platform/window/X11Presenter.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::atomic<bool> g_sharedMemoryAllowed{true};

// Bytes of a PutImage request before its data.
constexpr size_t kPutImageHeader = 24;

struct MaskPosition {
    int shift;
    int bits;
};

MaskPosition positionOf(uint32_t mask)
{
    if (mask == 0)
        return {0, 0};
    return {std::countr_zero(mask), std::popcount(mask)};
}

uint32_t scaled(uint32_t channel, int shift, int bits)
{
    if (bits <= 0)
        return 0;
    uint32_t value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
    return value << shift;
}

} // namespace

void X11Presenter::allowSharedMemory(bool allowed) { g_sharedMemoryAllowed = allowed; }

X11Presenter::X11Presenter(xcb_connection_t* connection, xcb_window_t window, const xcb_screen_t& screen,
                           bool sharedMemory)
    : m_connection(connection), m_window(window), m_gc(xcb_generate_id(connection)), m_depth(screen.root_depth),
      m_layout(layoutOf(connection, screen)), m_sharedMemory(sharedMemory && g_sharedMemoryAllowed)
{
    uint32_t noExposures = 0;
    xcb_create_gc(connection, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

X11Presenter::~X11Presenter()
{
    std::lock_guard lock(m_mutex);
    for (Segment& segment : m_segments) {
        if (segment.readPending)
            xcb_discard_reply(m_connection, segment.readDone.sequence);
        segment.readPending = false;
    }
    releaseSegments();
    xcb_free_gc(m_connection, m_gc);
    xcb_flush(m_connection);
}

X11Presenter::PixelLayout X11Presenter::layoutOf(xcb_connection_t* connection, const xcb_screen_t& screen)
{
    PixelLayout layout;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int bitsPerPixel = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen.root_depth)
            bitsPerPixel = it.data->bits_per_pixel;
    }
    const xcb_visualtype_t* visual = nullptr;
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem && !visual; xcb_depth_next(&depth)) {
        for (auto it = xcb_depth_visuals_iterator(depth.data); it.rem; xcb_visualtype_next(&it)) {
            if (it.data->visual_id == screen.root_visual) {
                visual = it.data;
                break;
            }
        }
    }
    // True colour in 32-bit pixels only: what every current server offers.
    if (bitsPerPixel != 32 || !visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return layout;
    layout.supported = true;
    MaskPosition red = positionOf(visual->red_mask);
    MaskPosition green = positionOf(visual->green_mask);
    MaskPosition blue = positionOf(visual->blue_mask);
    layout.redShift = red.shift;
    layout.redBits = red.bits;
    layout.greenShift = green.shift;
    layout.greenBits = green.bits;
    layout.blueShift = blue.shift;
    layout.blueBits = blue.bits;
    layout.swapBytes = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    layout.native = !layout.swapBytes && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                    visual->blue_mask == 0xFF;
    return layout;
}

uint32_t X11Presenter::serverPixel(uint32_t pixel) const
{
    uint32_t value = scaled((pixel >> 16) & 0xFF, m_layout.redShift, m_layout.redBits) |
                     scaled((pixel >> 8) & 0xFF, m_layout.greenShift, m_layout.greenBits) |
                     scaled(pixel & 0xFF, m_layout.blueShift, m_layout.blueBits);
    return m_layout.swapBytes ? __builtin_bswap32(value) : value;
}

void X11Presenter::writePixels(const Raster& picture, uint32_t* target) const
{
    const std::vector<uint32_t>& pixels = picture.pixels();
    if (m_layout.native) {
        std::memcpy(target, pixels.data(), pixels.size() * sizeof(uint32_t));
        return;
    }
    std::transform(pixels.begin(), pixels.end(), target, [this](uint32_t pixel) { return serverPixel(pixel); });
}

void X11Presenter::prepare(int width, int height)
{
    std::lock_guard lock(m_mutex);
    if (m_sharedMemory && width > 0 && height > 0)
        ensureSegments(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t));
}

void X11Presenter::present(const Raster& picture)
{
    std::lock_guard lock(m_mutex);
    if (!m_layout.supported || picture.width() <= 0 || picture.height() <= 0)
        return;
    if (m_sharedMemory && ensureSegments(picture.pixels().size() * sizeof(uint32_t)))
        putShared(picture);
    else
        putPlain(picture);
    xcb_flush(m_connection);
}

bool X11Presenter::ensureSegments(size_t bytes)
{
    if (m_segments[0].id != 0 && m_segments[0].bytes >= bytes && m_segments[1].id != 0 && m_segments[1].bytes >= bytes)
        return true;
    for (Segment& segment : m_segments)
        waitForServer(segment);
    releaseSegments();
    if (attach(m_segments[0], bytes) && attach(m_segments[1], bytes))
        return true;
    releaseSegments();
    m_sharedMemory = false;
    return false;
}

bool X11Presenter::attach(Segment& segment, size_t bytes)
{
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    uint32_t xid = xcb_generate_id(m_connection);
    xcb_void_cookie_t attached = xcb_shm_attach_checked(m_connection, xid, static_cast<uint32_t>(id), 1);
    xcb_generic_error_t* error = xcb_request_check(m_connection, attached);
    // Attached or not, the segment goes once both sides have let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (error || xcb_connection_has_error(m_connection)) {
        std::free(error);
        shmdt(memory);
        return false;
    }
    segment.id = xid;
    segment.memory = static_cast<uint8_t*>(memory);
    segment.bytes = bytes;
    return true;
}

void X11Presenter::releaseSegments()
{
    for (Segment& segment : m_segments) {
        if (segment.id == 0)
            continue;
        xcb_shm_detach(m_connection, segment.id);
        shmdt(segment.memory);
        segment = Segment{};
    }
}

void X11Presenter::waitForServer(Segment& segment)
{
    if (!segment.readPending)
        return;
    segment.readPending = false;
    std::free(xcb_get_input_focus_reply(m_connection, segment.readDone, nullptr));
}

void X11Presenter::putShared(const Raster& picture)
{
    Segment& segment = m_segments[m_nextSegment];
    m_nextSegment = 1 - m_nextSegment;
    // The server may still be reading the picture before last out of it.
    waitForServer(segment);
    writePixels(picture, reinterpret_cast<uint32_t*>(segment.memory));
    auto width = static_cast<uint16_t>(picture.width());
    auto height = static_cast<uint16_t>(picture.height());
    xcb_shm_put_image(m_connection, m_window, m_gc, width, height, 0, 0, width, height, 0, 0, m_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment.id, 0);
    segment.readDone = xcb_get_input_focus(m_connection);
    segment.readPending = true;
}

void X11Presenter::putPlain(const Raster& picture)
{
    const uint32_t* pixels = picture.pixels().data();
    if (!m_layout.native) {
        m_converted.resize(picture.pixels().size());
        writePixels(picture, m_converted.data());
        pixels = m_converted.data();
    }
    size_t rowBytes = static_cast<size_t>(picture.width()) * sizeof(uint32_t);
    size_t requestBytes = static_cast<size_t>(xcb_get_maximum_request_length(m_connection)) * 4;
    int rowsPerRequest = static_cast<int>(std::max<size_t>(1, (requestBytes - kPutImageHeader) / rowBytes));
    for (int top = 0; top < picture.height(); top += rowsPerRequest) {
        int rows = std::min(rowsPerRequest, picture.height() - top);
        const uint32_t* first = pixels + static_cast<size_t>(top) * static_cast<size_t>(picture.width());
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, static_cast<uint16_t>(picture.width()),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(top), 0, m_depth,
                      static_cast<uint32_t>(rowBytes * static_cast<size_t>(rows)),
                      reinterpret_cast<const uint8_t*>(first));
    }
}

} // namespace platform
