// Drawing state and primitives of the kit, over OpenGL. Main thread only:
// every call needs the window's GL context, current on that thread.
// Coordinates are window pixels, origin top-left, y downwards.
#pragma once

// Background colour used to clear every frame, components 0..255.
void ofBackground(int r, int g, int b);

// Current colour as 0xRRGGBB, opaque; applies until the next call.
void ofSetColor(int hex);

// Filled axis-aligned rectangle, (x, y) its top-left corner.
void ofRect(float x, float y, float w, float h);

// One-pixel straight segment between the two points, lit like the edge
// of a rectangle: a vertical one from (i, a) to (i, b) lights column i,
// the rows whose centres lie between a and b.
void ofLine(float x1, float y1, float x2, float y2);

// Frame set-up used by the run loop: the defaults applied when the window
// is created, the clear at the start of a frame and the pixel projection.
void ofSetupGraphicDefaults();
void ofClearToBackground();
void ofSetupScreen(int width, int height);
