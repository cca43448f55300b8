/*
 * Inspects another program's window and sends it a close request, over the X connection held by
 * the xServer passed to each call. visualOf goes from the window to its visual and from there to
 * GLX attributes, leaving the defaults in place when a lookup fails. offersDeleteWindow and
 * askToClose are the two halves of the close protocol: the first reads the list the client
 * published, the second sends the message without consulting that list.
 */
#include "windowManager.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qt {

namespace {

Display* displayOf(xServer& x) { return static_cast<Display*>(x.connection()); }

// glXGetConfig returns 0 on success, so a failed query reads as 0, which callers see as false or
// size zero.
int glxValue(Display* dpy, XVisualInfo* info, int attribute) {
    int value = 0;
    return glXGetConfig(dpy, info, attribute, &value) == 0 ? value : 0;
}

} // namespace

glxVisual visualOf(xServer& x, windowId w) {
    Display* dpy = displayOf(x);
    glxVisual result;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return result;
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(a.visual);
    int count = 0;
    // VisualIDMask limits the match to the id; the zeroed fields of the template are ignored.
    XVisualInfo* info = XGetVisualInfo(dpy, VisualIDMask, &wanted, &count);
    if (!info) return result;
    result.usesGl = glxValue(dpy, info, GLX_USE_GL) != 0;
    result.rgba = glxValue(dpy, info, GLX_RGBA) != 0;
    result.doubleBuffer = glxValue(dpy, info, GLX_DOUBLEBUFFER) != 0;
    result.alphaSize = glxValue(dpy, info, GLX_ALPHA_SIZE);
    result.depthSize = glxValue(dpy, info, GLX_DEPTH_SIZE);
    XFree(info);
    return result;
}

bool offersDeleteWindow(xServer& x, windowId w) {
    Display* dpy = displayOf(x);
    const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(dpy, w, &protocols, &count)) return false;
    bool found = false;
    for (int i = 0; i < count; i++) found = found || protocols[i] == deleteWindow;
    XFree(protocols);
    return found;
}

void askToClose(xServer& x, windowId w) {
    Display* dpy = displayOf(x);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = w;
    message.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    // Format 32 selects data.l, whose items are longs even where long has 64 bits.
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    XSendEvent(dpy, w, False, NoEventMask, &message);
    x.sync();
}

} // namespace qt
