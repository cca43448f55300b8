// Window and frame loop of the kit, over freeglut. Everything here runs on
// the main thread, which owns the window and its GL context.
//
// Frame loop: idle passes (update, then a redisplay request) alternate with
// display passes (viewport, clear to the background colour, pixel
// coordinates, draw, swap). ESC ends the process with status 0 after
// keyPressed(27); at exit the audio stream is stopped, then the
// application's exit() runs and the application object is deleted.
#pragma once

class ofBaseApp;

enum ofWindowMode {
    OF_WINDOW = 0,
    OF_FULLSCREEN = 1,
};

// Creates the window (RGBA, double-buffered, alpha and depth, empty title)
// and its GL context, and applies the graphic defaults.
void ofSetupOpenGL(int w, int h, int screenMode);

// Takes ownership of app, calls setup() and update() once, then runs the
// window loop. Never returns.
[[noreturn]] void ofRunApp(ofBaseApp* app);

// Window size as last reported by the window system.
int ofGetWidth();
int ofGetHeight();

// Frames presented so far.
int ofGetFrameNum();

// Registered with atexit by ofRunApp; public so the exit path is one place.
void ofExitCallback();
