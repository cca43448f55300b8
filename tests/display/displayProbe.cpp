// quorvel's application with a known input: setup() runs as usual, then
// hands the frames of a file to audioReceived itself, one 256-frame block
// at a time, so every frame shows the last of them. Run it where no audio
// server answers, so no live block replaces them.
//
// display_probe BLOCKFILE [--mark-frames] [--blend-before-draw] [--rect-after-draw]
//   BLOCKFILE            whitespace-separated samples, two channels interleaved
//   --mark-frames        prints "frame" on standard output after each draw
//   --blend-before-draw  turns GL blending on before testApp::draw
//   --rect-after-draw    after testApp::draw, fills (600, 40)-(700, 90) in
//                        half-transparent red, which shows whether blending
//                        is on at that point
#include "testApp.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int channels = 2;

struct probeOptions {
    std::string blockFile;
    bool markFrames = false;
    bool blendBeforeDraw = false;
    bool rectAfterDraw = false;
};

std::vector<float> readSamples(const std::string& path) {
    std::ifstream in(path);
    std::vector<float> samples;
    for (float v; in >> v;) samples.push_back(v);
    return samples;
}

class probeApp : public testApp {
public:
    explicit probeApp(const probeOptions& o) : options(o) {}

    void setup() override {
        testApp::setup();
        std::vector<float> samples = readSamples(options.blockFile);
        const size_t blockSamples = size_t(blockFrames) * channels;
        for (size_t start = 0; start + blockSamples <= samples.size(); start += blockSamples)
            audioReceived(samples.data() + start, blockFrames, channels);
    }

    void draw() override {
        if (options.blendBeforeDraw) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        testApp::draw();
        if (options.rectAfterDraw) {
            glColor4f(1.f, 0.f, 0.f, 0.5f);
            ofRect(600, 40, 100, 50);
        }
        if (options.markFrames) {
            std::puts("frame");
            std::fflush(stdout);
        }
    }

private:
    probeOptions options;
};

probeOptions parse(int argc, char** argv) {
    probeOptions o;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--mark-frames")) o.markFrames = true;
        else if (!std::strcmp(argv[i], "--blend-before-draw")) o.blendBeforeDraw = true;
        else if (!std::strcmp(argv[i], "--rect-after-draw")) o.rectAfterDraw = true;
        else o.blockFile = argv[i];
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const probeOptions options = parse(argc, argv);
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    ofRunApp(new probeApp(options));
}
