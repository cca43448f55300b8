// A private Xvfb per test, and what a person does with a window on it:
// find it, look at its pixels, type and point. Everything is read back
// from the real X server.
#pragma once

#include "process.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace qt {

// An X window id; Xlib itself stays out of the tests (its macros clash).
using windowId = unsigned long;

struct image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row-major from the top-left
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void savePpm(const std::string& path) const;
};

class xServer {
public:
    xServer(); // starts Xvfb on a free display, 1280x1024x24
    ~xServer();
    const std::string& display() const { return name; }
    void* connection() { return dpy; } // the Xlib Display*

    // The first mapped top-level window of the given size, waiting up to
    // `limit` for it; 0 if none appears.
    windowId waitForWindow(std::chrono::milliseconds limit, int width = 1024, int height = 768);
    void moveTo(windowId w, int x, int y);
    void resize(windowId w, int width, int height);
    std::string title(windowId w);
    image grab(windowId w);
    // The window's content once `done` holds for it, or the last grab when
    // `limit` passes first.
    image grabUntil(windowId w, const std::function<bool(const image&)>& done, std::chrono::milliseconds limit);
    // Waits until the window shows `expected` at (x, y), then returns it.
    image grabWhen(windowId w, int x, int y, uint32_t expected, std::chrono::milliseconds limit);

    // Real input through XTest, to whatever window is under the pointer.
    void keyDown(const char* keysym);
    void keyUp(const char* keysym);
    void pointerTo(int x, int y);
    void button(int number, bool down);
    void sync();

private:
    std::unique_ptr<process> server;
    std::string name;
    ::_XDisplay* dpy = nullptr;
};

} // namespace qt
