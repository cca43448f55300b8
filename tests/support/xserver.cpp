/*
 * Runs a private Xvfb for each xServer object and drives it over one Xlib connection. The
 * constructor starts the server as a child process, learns the display number through a pipe and
 * connects, throwing if a step fails. Window searches and the waiting grabs poll through waitFor,
 * since the program under test draws in its own time, while moves, resizes and input are sent and
 * then synced. On destruction the connection closes first, and the member process then kills the
 * server.
 */
#include "xserver.h"

#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qt {

namespace {

// Xlib's default handler ends the whole program on a protocol error. A window may vanish between
// XQueryTree and the call that uses its id, so errors are swallowed here and callers test the
// failed call's zero return instead.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::string readDisplayNumber(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string number;
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
        ssize_t got = read(fd, &c, 1);
        if (got == 1) {
            if (c == '\n') return number;
            number += c;
        } else if (got == 0) {
            break;
        }
    }
    return number;
}

} // namespace

void image::savePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : pixels) {
        // The bytes go out from the high bits down: 0x123456 is written as 12, 34 and 56 hex.
        const char rgb[] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
}

xServer::xServer() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    launch how;
    how.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp", "-noreset"};
    server = std::make_unique<process>(how);
    // The parent must drop its write end, or read would not report end of file when the server
    // dies before writing its number.
    close(fds[1]);
    const std::string number = readDisplayNumber(fds[0], std::chrono::seconds(20));
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name = ":" + number;
    dpy = XOpenDisplay(name.c_str());
    if (!dpy) throw std::runtime_error("cannot connect to " + name);
    XSetErrorHandler(ignoreErrors);
}

xServer::~xServer() {
    if (dpy) XCloseDisplay(dpy);
}

windowId xServer::waitForWindow(std::chrono::milliseconds limit, int width, int height) {
    Window found = 0;
    waitFor(
        [&] {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !found; i++) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                        a.width == width && a.height == height)
                        found = children[i];
                }
                if (children) XFree(children);
            }
            return found != 0;
        },
        limit, std::chrono::milliseconds(20));
    return found;
}

void xServer::moveTo(windowId w, int x, int y) {
    XMoveWindow(dpy, w, x, y);
    sync();
}

void xServer::resize(windowId w, int width, int height) {
    XResizeWindow(dpy, w, unsigned(width), unsigned(height));
    sync();
}

std::string xServer::title(windowId w) {
    char* text = nullptr;
    std::string result;
    if (XFetchName(dpy, w, &text) && text) {
        result = text;
        XFree(text);
    }
    return result;
}

image xServer::grab(windowId w) {
    XWindowAttributes a;
    image shot;
    if (!XGetWindowAttributes(dpy, w, &a)) return shot;
    XImage* x = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.pixels.resize(size_t(a.width) * size_t(a.height));
    // Rows are stored one after another: in a 1024-wide window, (5, 2) lands at 2 * 1024 + 5 =
    // 2053. The mask keeps the 24 colour bits and drops anything above them.
    for (int y = 0; y < a.height; y++)
        for (int col = 0; col < a.width; col++)
            shot.pixels[size_t(y) * size_t(a.width) + size_t(col)] = uint32_t(XGetPixel(x, col, y)) & 0xffffff;
    XDestroyImage(x);
    return shot;
}

image xServer::grabUntil(windowId w, const std::function<bool(const image&)>& done,
                         std::chrono::milliseconds limit) {
    image shot;
    waitFor(
        [&] {
            shot = grab(w);
            return done(shot);
        },
        limit, std::chrono::milliseconds(20));
    return shot;
}

image xServer::grabWhen(windowId w, int x, int y, uint32_t expected, std::chrono::milliseconds limit) {
    // The bounds come first because at() does no checking; a failed grab is 0 by 0 and so counts
    // as not ready yet.
    return grabUntil(
        w, [&](const image& shot) { return shot.width > x && shot.height > y && shot.at(x, y) == expected; },
        limit);
}

void xServer::keyDown(const char* keysym) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XStringToKeysym(keysym)), True, CurrentTime);
    sync();
}

void xServer::keyUp(const char* keysym) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XStringToKeysym(keysym)), False, CurrentTime);
    sync();
}

void xServer::pointerTo(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    sync();
}

void xServer::button(int number, bool down) {
    XTestFakeButtonEvent(dpy, unsigned(number), down, CurrentTime);
    sync();
}

// XSync sends the queued requests and waits until the server has handled them; False keeps arrived
// events in the queue. The program that owns the window may still not have reacted, so tests must
// wait for its output separately.
void xServer::sync() { XSync(dpy, False); }

} // namespace qt
