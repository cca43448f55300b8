// What a window manager sees of a client window and how it asks the client
// to close. Kept apart from the tests so that Xlib's and GLX's macros stay
// out of them.
#pragma once

#include "xserver.h"

namespace qt {

// The frame buffer configuration behind the window's visual, as GLX
// reports it.
struct glxVisual {
    bool usesGl = false;
    bool rgba = false;
    bool doubleBuffer = false;
    int alphaSize = 0;
    int depthSize = 0;
};

glxVisual visualOf(xServer& x, windowId w);

// True when the client lists WM_DELETE_WINDOW in its WM_PROTOCOLS.
bool offersDeleteWindow(xServer& x, windowId w);

// The WM_DELETE_WINDOW client message a window manager sends when the
// user closes the window.
void askToClose(xServer& x, windowId w);

} // namespace qt
