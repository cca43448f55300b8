/*
 * Connects one application object to a freeglut window: GLUT events arrive in the callbacks here
 * and go on to the object through a shared file-level pointer. ofSetupOpenGL has to run before
 * ofRunApp, since GLUT attaches callbacks to the current window. From then on idle passes update
 * the application and ask for a redraw, and display passes draw and swap. The process ends through
 * std::exit, whose exit handler tears the application down.
 */
#include "ofAppRunner.h"

#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofSoundStream.h"

#include <GL/freeglut.h>

#include <cstdlib>

namespace {

constexpr int escapeKey = 27;
// Lifts special keys clear of the 0..255 that an unsigned char key can take: GLUT_KEY_F1, which is
// 1, arrives as 257.
constexpr int specialKeyOffset = 256;

ofBaseApp* app = nullptr;
int windowWidth = 0;
int windowHeight = 0;
int frameNum = 0;
// GLUT's motion callback carries no button, so onMotion passes on the one onMouse last saw.
int lastButton = 0;

// Mouse input means nothing before the user has seen a frame.
bool mouseLive() { return app && frameNum > 0; }

void endProcess() {
    ofLog(OF_LOG_VERBOSE, "GLUT OF app is being terminated!");
    std::exit(0);
}

void onDisplay() {
    glViewport(0, 0, windowWidth, windowHeight > 0 ? windowHeight : 1);
    ofClearToBackground();
    ofSetupScreen(windowWidth, windowHeight);
    app->draw();
    glutSwapBuffers();
    // Counted after the swap, so ofGetFrameNum() is still 0 throughout the first draw.
    ++frameNum;
}

void onIdle() {
    ofSoundStreamReport();
    app->update();
    glutPostRedisplay();
}

void onKeyboard(unsigned char key, int, int) {
    app->keyPressed(key);
    // The application gets the ESC press first, while it is still whole; endProcess does not
    // return.
    if (key == escapeKey) endProcess();
}

void onKeyboardUp(unsigned char key, int, int) { app->keyReleased(key); }
void onSpecial(int key, int, int) { app->keyPressed(key + specialKeyOffset); }
void onSpecialUp(int key, int, int) { app->keyReleased(key + specialKeyOffset); }

void trackMouse(int x, int y) {
    app->mouseX = x;
    app->mouseY = y;
}

void onMouse(int button, int state, int x, int y) {
    if (!mouseLive()) return;
    trackMouse(x, y);
    lastButton = button;
    if (state == GLUT_DOWN) {
        app->mousePressed(x, y, button);
    } else {
        app->mouseReleased(x, y, button);
        app->mouseReleased();
    }
}

void onMotion(int x, int y) {
    if (!mouseLive()) return;
    trackMouse(x, y);
    app->mouseDragged(x, y, lastButton);
}

void onPassiveMotion(int x, int y) {
    if (!mouseLive()) return;
    trackMouse(x, y);
    app->mouseMoved(x, y);
}

void onReshape(int w, int h) {
    windowWidth = w;
    windowHeight = h;
    app->windowResized(w, h);
}

// The window manager closed the window: leave as ESC does, while the GL
// context still exists for the application's teardown.
void onClose() { endProcess(); }

void installCallbacks() {
    glutMouseFunc(onMouse);
    glutMotionFunc(onMotion);
    glutPassiveMotionFunc(onPassiveMotion);
    glutIdleFunc(onIdle);
    glutDisplayFunc(onDisplay);
    glutKeyboardFunc(onKeyboard);
    glutKeyboardUpFunc(onKeyboardUp);
    glutSpecialFunc(onSpecial);
    glutSpecialUpFunc(onSpecialUp);
    glutReshapeFunc(onReshape);
    glutCloseFunc(onClose);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
}

} // namespace

void ofSetupOpenGL(int w, int h, int screenMode) {
    // GLUT gets an argument vector of the kit's own, never the program's.
    static char name[] = "openframeworks";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(w, h);
    glutCreateWindow("");
    if (screenMode == OF_FULLSCREEN) glutFullScreen();
    ofSetupGraphicDefaults();
    // The window may not have the requested size, so the real one is read back for setup() to see.
    windowWidth = glutGet(GLUT_WINDOW_WIDTH);
    windowHeight = glutGet(GLUT_WINDOW_HEIGHT);
}

// Takes ownership: ofExitCallback deletes the object, so it must come from new.
void ofRunApp(ofBaseApp* application) {
    app = application;
    app->mouseX = 0;
    app->mouseY = 0;
    // Registered before setup(), so an exit from within setup() still tears the application down.
    std::atexit(ofExitCallback);
    installCallbacks();
    app->setup();
    ofSoundStreamStartDelivery();
    // Guarantees one update before the first draw, whichever callback GLUT runs first.
    app->update();
    glutMainLoop();
    std::exit(0); // glutMainLoop does not return; this keeps [[noreturn]] honest
}

int ofGetWidth() { return windowWidth; }
int ofGetHeight() { return windowHeight; }
int ofGetFrameNum() { return frameNum; }

void ofExitCallback() {
    // The pointer is cleared at the end, so a second call does nothing.
    if (!app) return;
    ofSoundStreamStop();
    app->exit();
    delete app;
    app = nullptr;
}
