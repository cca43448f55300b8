// quorvel's own application object under the kit's run loop, with every
// callback it receives written as one line to the file named by
// QUORVEL_PROBE_LOG. The program itself reads no environment; only this
// probe does.
//
// - QUORVEL_PROBE_GATE names a file that setup waits for (20 s at most),
//   so that a test can send input before the first frame.
// - Each draw also paints a black 20x20 marker that steps through three
//   places, (600, 600), (640, 600) and (680, 600), one per frame: a frame
//   that did not start from the background shows more than one.
// - The release of the font's textures and of the analyzer's detector is
//   logged through the linker's --wrap, so the teardown order shows.
#include "testApp.h"

#include <GL/gl.h>
#include <aubio/aubio.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The steady update/draw alternation would swamp the log: it is written
// for the first frames only.
constexpr int framesLogged = 3;
constexpr int markerPlaces = 3;

FILE* logFile = nullptr;

void openLog() {
    const char* path = std::getenv("QUORVEL_PROBE_LOG");
    if (!path) return;
    logFile = std::fopen(path, "w");
    // One write per line: the test reads the log while the probe runs.
    if (logFile) std::setvbuf(logFile, nullptr, _IOLBF, 1024);
}

void logLine(const char* format, ...) {
    if (!logFile) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(logFile, "%s\n", line);
}

void waitForGate() {
    const char* gate = std::getenv("QUORVEL_PROBE_GATE");
    if (!gate) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (access(gate, F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class probeApp : public testApp {
public:
    ~probeApp() override { logLine("delete"); }

    void setup() override {
        logLine("setup");
        testApp::setup();
        waitForGate();
    }

    void update() override {
        if (frames < framesLogged) logLine("update");
        testApp::update();
    }

    void draw() override {
        if (frames < framesLogged) logLine("draw at %d %d", mouseX, mouseY);
        testApp::draw();
        ofSetColor(0x000000);
        ofRect(600.f + 40.f * float(frames % markerPlaces), 600.f, 20.f, 20.f);
        ++frames;
    }

    void exit() override {
        logLine("exit");
        testApp::exit();
    }

    void windowResized(int w, int h) override {
        logLine("windowResized %d %d", w, h);
        testApp::windowResized(w, h);
    }

    void keyPressed(int key) override {
        logLine("keyPressed %d", key);
        testApp::keyPressed(key);
    }

    void keyReleased(int key) override {
        logLine("keyReleased %d", key);
        testApp::keyReleased(key);
    }

    void mouseMoved(int x, int y) override {
        logLine("mouseMoved %d %d at %d %d", x, y, mouseX, mouseY);
        testApp::mouseMoved(x, y);
    }

    void mouseDragged(int x, int y, int button) override {
        logLine("mouseDragged %d %d %d at %d %d", x, y, button, mouseX, mouseY);
        testApp::mouseDragged(x, y, button);
    }

    void mousePressed(int x, int y, int button) override {
        logLine("mousePressed %d %d %d at %d %d", x, y, button, mouseX, mouseY);
        testApp::mousePressed(x, y, button);
    }

    void mouseReleased(int x, int y, int button) override {
        logLine("mouseReleased %d %d %d at %d %d", x, y, button, mouseX, mouseY);
        testApp::mouseReleased(x, y, button);
    }

    void mouseReleased() override {
        logLine("mouseReleased");
        testApp::mouseReleased();
    }

private:
    int frames = 0;
};

} // namespace

extern "C" {

void __real_glDeleteTextures(GLsizei n, const GLuint* textures);
void __wrap_glDeleteTextures(GLsizei n, const GLuint* textures) {
    logLine("glDeleteTextures");
    __real_glDeleteTextures(n, textures);
}

void __real_del_aubio_pitch(aubio_pitch_t* detector);
void __wrap_del_aubio_pitch(aubio_pitch_t* detector) {
    logLine("del_aubio_pitch");
    __real_del_aubio_pitch(detector);
}

} // extern "C"

int main() {
    openLog();
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new probeApp());
}
