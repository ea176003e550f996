// Puts a window's picture on the X server: through shared memory segments
// (MIT-SHM) when the server offers it on this machine, else as plain image
// requests cut to the server's request size.
#pragma once

#include "platform/draw/Draw.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class X11Presenter {
public:
    // The connection must outlive the presenter.
    X11Presenter(xcb_connection_t* connection, xcb_window_t window, const xcb_screen_t& screen, bool sharedMemory);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Makes the segments for pictures of this size ahead of the first one.
    void prepare(int width, int height);
    void present(const Raster& picture);

    // For tests of the plain path: presenters made later use no shared memory.
    static void allowSharedMemory(bool allowed);

private:
    // How a raster word becomes a pixel of the server.
    struct PixelLayout {
        bool supported = false;
        bool native = false; // 0x00RRGGBB, 32 bits, least significant byte first
        int redShift = 0, greenShift = 0, blueShift = 0;
        int redBits = 0, greenBits = 0, blueBits = 0;
        bool swapBytes = false;
    };
    static PixelLayout layoutOf(xcb_connection_t* connection, const xcb_screen_t& screen);

    void writePixels(const Raster& picture, uint32_t* target) const;
    uint32_t serverPixel(uint32_t pixel) const;
    // A segment and whether the server may still be reading it: the reply
    // to a request sent after the last put from it says that it has.
    struct Segment {
        uint32_t id = 0; // 0: none attached
        uint8_t* memory = nullptr;
        size_t bytes = 0;
        bool readPending = false;
        xcb_get_input_focus_cookie_t readDone{};
    };

    bool ensureSegments(size_t bytes);
    bool attach(Segment& segment, size_t bytes);
    void releaseSegments();
    void waitForServer(Segment& segment);
    void putShared(const Raster& picture);
    void putPlain(const Raster& picture);

    std::mutex m_mutex;
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    xcb_gcontext_t m_gc;
    uint8_t m_depth;
    PixelLayout m_layout;
    bool m_sharedMemory;
    // Used in turn, so that a picture is written into one while the server
    // may still be reading the one before out of the other.
    Segment m_segments[2];
    int m_nextSegment = 0;
    std::vector<uint32_t> m_converted;
};

} // namespace platform
