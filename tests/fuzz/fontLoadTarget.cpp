// The font loader on arbitrary bytes. Each input becomes the font file,
// loaded as the program loads DIN.otf (size 50, anti-aliased), and the
// readout is drawn with whatever loaded. Glyph images become textures, so
// this runs in the GL context of a window of the kit's own, on whatever X
// server DISPLAY names (a private Xvfb: tools/fuzz-font.sh, the tests).
//
// Linked with libFuzzer this is the fuzzer (font_fuzzer); linked with
// replayFonts.cpp it replays kept inputs (font_replay).
#include "ofMain.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string fontPath;

std::string privateFontPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/quorvel-font-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return dir + "/DIN.otf";
}

void writeFont(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(fontPath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(fontPath.c_str());
        std::exit(1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ofSetupOpenGL(1024, 768, OF_WINDOW);
    fontPath = privateFontPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFont(data, size);
    ofTrueTypeFont font;
    font.loadFont(fontPath, 50);
    font.drawString("pitch is : 440\namplitude is : 0.123", 50, 300);
    return 0;
}
