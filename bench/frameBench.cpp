// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/quorvel_bench_frame
//
// quorvel's frame as it runs: the kit's idle and display passes around
// testApp::draw (the strip, 256 lines and the readout) showing a 440 Hz
// tone, unpaced, on whatever X server DISPLAY names. Prints frames per
// second; quorvel_bench_frame_baseline draws the same picture the cheapest
// way GL offers, and tools/bench.sh sets the two side by side.
#include "benchPicture.h"
#include "frameClock.h"
#include "testApp.h"

namespace {

class frameBenchApp : public testApp {
public:
    void setup() override {
        testApp::setup();
        std::vector<float> tone = benchTone();
        forEachBlock(tone, [this](float* block) { testApp::audioReceived(block, blockFrames, 2); });
    }

    // Live blocks would change the picture from one run to the next.
    void audioReceived(float*, int, int) override {}

    void draw() override {
        testApp::draw();
        clock.frameDrawn();
    }

private:
    frameClock clock{"quorvel"};
};

} // namespace

int main() {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new frameBenchApp());
}
