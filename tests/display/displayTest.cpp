// The window's pixels, read back from a real Xvfb: the strip, its lines and
// the readout for a known block, after resizes, and with fonts that are
// missing or broken. The picture expected is built here from the rules the
// display follows, with the glyph images taken from FreeType itself.
#include "aubioAnalyzer.h"
#include "blockIntake.h"
#include "process.h"
#include "readout.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t white = 0xffffff;
constexpr uint32_t stripColour = 0x333333;
constexpr int stripWidth = 256;
constexpr int stripHeight = 200;
constexpr float centreLine = 100.f;
constexpr float pixelsPerUnit = 200.f;
constexpr float textX = 50.f;
constexpr float textY = 300.f;
constexpr int fontSize = 50;
constexpr auto pictureLimit = 20s;
constexpr float pi = 3.14159265f;

const std::string fontPath = QUORVEL_SOURCE_DIR "/data/DIN.otf";
const std::string fontNotAllocated =
    R"(OF_ERROR: Error : font not allocated -- line [0-9]+ in ofTrueTypeFont\.cpp)";

// ---- what the window should show ----------------------------------------

struct glyphImage {
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> coverage;
};

struct box {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1; // inclusive
    void add(int x, int y) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
    }
    bool operator==(const box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const box& b) {
    return out << "x " << b.left << ".." << b.right << ", y " << b.top << ".." << b.bottom;
}

// The first pixel an image edge covers: the one whose centre is at or past it.
int firstPixelFrom(float edge) { return int(std::ceil(edge - 0.5f)); }

// The text's glyph images where the renderer must put them: pen from (x,
// y); a newline goes back to x and down 1.43 times the size; a space
// advances by the width of the rendered "p"; a glyph's image sits 2 pixels
// right of and below its FreeType bearing, and the pen moves on by its
// whole-pixel advance. `broken` lists characters whose glyph fails to load.
std::vector<glyphImage> layOut(const std::string& text, float x, float y, const std::string& broken = "") {
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, fontPath.c_str(), 0, &face), 0);
    FT_Set_Char_Size(face, fontSize * 64, fontSize * 64, 96, 96);
    EXPECT_EQ(FT_Load_Char(face, 'p', FT_LOAD_RENDER), 0);
    const float spaceWidth = float(face->glyph->bitmap.width);
    const float lineHeight = float(fontSize) * 1.43f;

    std::vector<glyphImage> images;
    float penX = x, baseline = y;
    for (unsigned char c : text) {
        if (c == '\n') {
            penX = x;
            baseline += lineHeight;
            continue;
        }
        if (c == ' ') {
            penX += spaceWidth;
            continue;
        }
        if (broken.find(char(c)) != std::string::npos) continue;
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
        const FT_GlyphSlot slot = face->glyph;
        glyphImage g;
        g.x0 = firstPixelFrom(penX + float(slot->bitmap_left + 2));
        g.y0 = firstPixelFrom(baseline - float(slot->bitmap_top) + 2.f);
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        for (int row = 0; row < g.height; row++)
            for (int col = 0; col < g.width; col++)
                g.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + col]);
        images.push_back(g);
        penX += float(slot->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return images;
}

box inkOf(const std::vector<glyphImage>& images) {
    box ink;
    for (const glyphImage& g : images)
        for (int row = 0; row < g.height; row++)
            for (int col = 0; col < g.width; col++)
                if (g.coverage[size_t(row * g.width + col)]) ink.add(g.x0 + col, g.y0 + row);
    return ink;
}

// A pixel of column i is lit when its centre lies between the centre line
// and the sample's end; a centre exactly on the upper of the two is left
// out, one exactly on the lower one is kept (GL's rule for polygon edges,
// the screen's y running down).
bool lineLights(float sample, int row) {
    const float end = centreLine + sample * pixelsPerUnit;
    const float centre = float(row) + 0.5f;
    return std::min(centreLine, end) < centre && centre <= std::max(centreLine, end);
}

struct picture {
    qt::image colours;
    std::vector<bool> blended; // text pixels, where blending may round either way
};

picture expectedPicture(int width, int height, const std::vector<float>& left,
                        const std::vector<glyphImage>& text) {
    picture p;
    p.colours.width = width;
    p.colours.height = height;
    p.colours.pixels.assign(size_t(width) * size_t(height), white);
    p.blended.assign(p.colours.pixels.size(), false);
    auto at = [&](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    for (int y = 0; y < std::min(stripHeight, height); y++)
        for (int x = 0; x < std::min(stripWidth, width); x++)
            p.colours.pixels[at(x, y)] = lineLights(left[size_t(x)], y) ? white : stripColour;
    // Black text over white: each glyph's coverage lets 1 - coverage through.
    std::vector<double> light(p.colours.pixels.size(), 1.0);
    for (const glyphImage& g : text)
        for (int row = 0; row < g.height; row++)
            for (int col = 0; col < g.width; col++) {
                const int x = g.x0 + col, y = g.y0 + row;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                light[at(x, y)] *= 1.0 - g.coverage[size_t(row * g.width + col)] / 255.0;
                p.blended[at(x, y)] = true;
            }
    for (size_t i = 0; i < light.size(); i++)
        if (p.blended[i]) {
            const uint32_t v = uint32_t(std::lround(255.0 * light[i]));
            p.colours.pixels[i] = v << 16 | v << 8 | v;
        }
    return p;
}

int channelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return worst;
}

// Pixels that differ: exactly anywhere, by at most one step where text blends.
std::vector<std::string> differences(const qt::image& shot, const picture& want) {
    if (shot.width != want.colours.width || shot.height != want.colours.height)
        return {"size " + std::to_string(shot.width) + "x" + std::to_string(shot.height)};
    std::vector<std::string> found;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const size_t i = size_t(y) * size_t(shot.width) + size_t(x);
            if (channelDistance(shot.pixels[i], want.colours.pixels[i]) > (want.blended[i] ? 1 : 0)) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d): %06x, expected %06x", x, y,
                              unsigned(shot.pixels[i]), unsigned(want.colours.pixels[i]));
                found.push_back(line);
            }
        }
    return found;
}

box inkIn(const qt::image& shot) {
    box ink;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++)
            if ((x >= stripWidth || y >= stripHeight) && shot.at(x, y) != white) ink.add(x, y);
    return ink;
}

// The window's content once it shows `want` (frames drawn before a resize
// reached the program may stay on screen for a while), or the last one seen.
qt::image grabPicture(qt::xServer& x, qt::windowId w, const picture& want) {
    return x.grabUntil(w, [&](const qt::image& shot) { return differences(shot, want).empty(); }, pictureLimit);
}

void expectPicture(const qt::image& shot, const picture& want, const std::string& dir) {
    const std::vector<std::string> found = differences(shot, want);
    if (found.empty()) return;
    shot.savePpm(dir + "/shot.ppm");
    want.colours.savePpm(dir + "/expected.ppm");
    std::string first;
    for (size_t i = 0; i < std::min<size_t>(found.size(), 12); i++) first += "\n  " + found[i];
    ADD_FAILURE() << found.size() << " pixels differ (pictures in " << dir << "):" << first;
}

// ---- the probe and its tree --------------------------------------------

// A scratch tree laid out as the program expects: it runs in a/b/c, so
// ../../../data/DIN.otf is data/DIN.otf; `makeFont` puts something there.
std::string scratchTree(const std::string& name, const std::function<void(const std::string&)>& makeFont) {
    const std::string dir = qt::scratchDir(name);
    for (const char* sub : {"/data", "/a", "/a/b", "/a/b/c"}) mkdir((dir + sub).c_str(), 0755);
    makeFont(dir + "/data/DIN.otf");
    return dir;
}

void copyFont(const std::string& to) { qt::writeFile(to, qt::readFile(fontPath)); }

// Left channel as given; the right one is its negative, so showing the
// wrong channel would turn every line round.
void writeBlocks(const std::string& path, const std::vector<float>& left) {
    std::ostringstream text;
    text.precision(9);
    for (float v : left) text << v << ' ' << -v << '\n';
    qt::writeFile(path, text.str());
}

// Where no audio server answers, so only the probe's own blocks arrive.
qt::launch withoutAudio(const qt::xServer& x, const std::string& dir, std::vector<std::string> argv) {
    qt::launch how;
    how.argv = std::move(argv);
    how.env = {{"DISPLAY", x.display()}, {"PULSE_SERVER", "unix:" + dir + "/no-server"},
               {"JACK_NO_START_SERVER", "1"}};
    how.cwd = dir + "/a/b/c";
    how.stdoutPath = dir + "/stdout";
    how.stderrPath = dir + "/stderr";
    return how;
}

qt::launch probeOn(const qt::xServer& x, const std::string& dir, const std::vector<float>& left,
                   std::vector<std::string> options = {}) {
    writeBlocks(dir + "/blocks", left);
    options.insert(options.begin(), {DISPLAY_PROBE, dir + "/blocks"});
    return withoutAudio(x, dir, options);
}

qt::windowId windowAtOrigin(qt::xServer& x) {
    const qt::windowId w = x.waitForWindow(20s);
    if (w) x.moveTo(w, 0, 0);
    return w;
}

// The readout the program shows after the analyser has taken these blocks.
std::string readoutAfter(const std::vector<float>& left) {
    aubioAnalyzer AA;
    AA.setup();
    std::vector<float> block(left);
    for (size_t start = 0; start + blockFrames <= block.size(); start += blockFrames)
        AA.processAudio(block.data() + start, blockFrames);
    return readoutText(AA.pitch, AA.amplitude);
}

std::vector<float> lastBlock(const std::vector<float>& left) {
    return {left.end() - blockFrames, left.end()};
}

// Whole lines written so far; a line still being written is left out.
std::vector<std::string> outputLines(const std::string& path) {
    std::string text = qt::readFile(path);
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> waitForLines(const std::string& path, size_t count) {
    std::vector<std::string> lines;
    qt::waitFor(
        [&] {
            lines = outputLines(path);
            return lines.size() >= count;
        },
        pictureLimit, 20ms);
    return lines;
}

void expectStreamFailed(const std::string& dir) {
    EXPECT_NE(qt::readFile(dir + "/stderr").find("RtApi"), std::string::npos)
        << "the audio stream should have failed: " << qt::readFile(dir + "/stderr");
}

// Each sample shows as the rows between the centre line and its end.
struct sampleCase {
    float value;
    int firstRow; // -1: nothing lit
    int lastRow;
};

const sampleCase sampleCases[] = {
    {0.5f, 100, 199},    // down to the strip's bottom edge
    {-0.5f, 0, 99},      // up to its top edge
    {0.25f, 100, 149},
    {-0.25f, 50, 99},
    {1.f, 100, 199},     // goes on below the strip, white on white
    {-1.f, 0, 99},       // cut off by the window's top
    {0.f, -1, -1},
    {0.003f, 100, 100},  // 0.6 px: covers the centre of row 100
    {-0.003f, 99, 99},
    {0.002f, -1, -1},    // 0.4 px: covers no pixel centre
    {-0.002f, -1, -1},
    {0.1234f, 100, 124}, // 124.68
    {-0.4321f, 14, 99},  // 13.58
    {0.0025f, 100, 100}, // ends on row 100's centre, which a lower end keeps
    {-0.0025f, -1, -1},  // ends on row 99's centre, which an upper end drops
};

// The table's samples at columns 3, 6, 9, ...; a 300 Hz wave elsewhere.
std::vector<float> sampleBlock() {
    std::vector<float> left(blockFrames);
    for (int i = 0; i < blockFrames; i++) left[size_t(i)] = 0.45f * std::sin(float(i) * 0.0427f);
    for (size_t k = 0; k < std::size(sampleCases); k++) left[3 * (k + 1)] = sampleCases[k].value;
    return left;
}

std::vector<float> tone(float hertz, float peak, int blocks) {
    std::vector<float> left(size_t(blocks) * blockFrames);
    for (size_t i = 0; i < left.size(); i++)
        left[i] = peak * std::sin(2.f * pi * hertz * float(i) / 44100.f);
    return left;
}

// ---- tests ---------------------------------------------------------------

TEST(waveformStrip, eachSampleLightsItsColumnFromTheCentreLine) {
    qt::xServer x;
    const std::string dir = scratchTree("strip", copyFont);
    const std::vector<float> left = sampleBlock();
    qt::process probe(probeOn(x, dir, left));
    const qt::windowId w = windowAtOrigin(x);
    ASSERT_NE(w, 0u);
    const std::vector<glyphImage> text = layOut(readoutAfter(left), textX, textY);
    const qt::image shot = grabPicture(x, w, expectedPicture(1024, 768, left, text));
    ASSERT_EQ(shot.width, 1024);

    for (size_t k = 0; k < std::size(sampleCases); k++) {
        const sampleCase& c = sampleCases[k];
        const int column = int(3 * (k + 1));
        SCOPED_TRACE("sample " + std::to_string(c.value) + " at x = " + std::to_string(column));
        std::vector<int> lit;
        for (int y = 0; y < stripHeight; y++)
            if (shot.at(column, y) == white) lit.push_back(y);
        if (c.firstRow < 0) {
            EXPECT_TRUE(lit.empty()) << lit.size() << " rows lit from " << lit.front();
            continue;
        }
        ASSERT_FALSE(lit.empty());
        EXPECT_EQ(lit.front(), c.firstRow);
        EXPECT_EQ(lit.back(), c.lastRow);
        EXPECT_EQ(int(lit.size()), c.lastRow - c.firstRow + 1) << "gaps in the line";
    }
    expectPicture(shot, expectedPicture(1024, 768, left, text), dir);
    EXPECT_EQ(qt::readFile(dir + "/stdout"), "");
    expectStreamFailed(dir);
}

TEST(readout, inkLiesWhereTheFontsMetricsPutIt) {
    qt::xServer x;
    const std::string dir = scratchTree("readout", copyFont);
    const std::vector<float> left(blockFrames, 0.f);
    qt::process probe(probeOn(x, dir, left));
    const qt::windowId w = windowAtOrigin(x);
    ASSERT_NE(w, 0u);
    const std::string readout = "pitch is : 0\namplitude is : 0.000";
    ASSERT_EQ(readoutAfter(left), readout);
    const std::vector<glyphImage> text = layOut(readout, textX, textY);
    const qt::image shot = grabPicture(x, w, expectedPicture(1024, 768, left, text));

    // Each line's ink from FreeType's images: it starts just right of x =
    // 50 and straddles its baseline, 300 and 371.5 (the p goes below it).
    const std::string firstLine = readout.substr(0, readout.find('\n'));
    const long firstLineGlyphs = long(firstLine.size()) - std::count(firstLine.begin(), firstLine.end(), ' ');
    const box line1 = inkOf({text.begin(), text.begin() + firstLineGlyphs});
    const box line2 = inkOf({text.begin() + firstLineGlyphs, text.end()});
    for (const box& line : {line1, line2}) {
        EXPECT_GE(line.left, 50);
        EXPECT_LE(line.left, 60);
    }
    EXPECT_LT(line1.top, 300);
    EXPECT_GT(line1.bottom, 300);
    EXPECT_LT(line2.top, 371);
    EXPECT_GT(line2.bottom, 372);

    box expectedInk = line1;
    expectedInk.add(line2.left, line2.top);
    expectedInk.add(line2.right, line2.bottom);
    EXPECT_EQ(inkIn(shot), expectedInk);
    expectPicture(shot, expectedPicture(1024, 768, left, text), dir);
}

TEST(waveformStrip, aToneKeepsItsPixelsWhenTheWindowIsResized) {
    qt::xServer x;
    const std::string dir = scratchTree("tone", copyFont);
    const std::vector<float> left = tone(440.f, 0.45f, 16);
    qt::process probe(probeOn(x, dir, left));
    const qt::windowId w = windowAtOrigin(x);
    ASSERT_NE(w, 0u);
    const std::string readout = readoutAfter(left);
    EXPECT_EQ(readout.rfind("pitch is : 44", 0), 0u) << readout;
    const std::vector<glyphImage> text = layOut(readout, textX, textY);

    struct windowSize {
        int width, height;
    };
    for (windowSize s : {windowSize{1200, 900}, windowSize{800, 600}, windowSize{1024, 768}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        x.resize(w, s.width, s.height);
        const picture want = expectedPicture(s.width, s.height, lastBlock(left), text);
        const qt::image shot = grabPicture(x, w, want);
        expectPicture(shot, want, dir);
        // The documentation's picture, docs/quorvel.png, is this shot:
        // convert <build>/tests/display/quorvel.ppm docs/quorvel.png
        if (s.width == 1024) shot.savePpm(QUORVEL_BINARY_DIR "/tests/display/quorvel.ppm");
    }
}

// Blending is the text's alone: a half-transparent rectangle drawn right
// after the text blends only if blending was on before the text.
TEST(readout, leavesTheBlendingAsItFoundIt) {
    const struct {
        bool blendBefore;
        uint32_t rectangle;
    } cases[] = {{false, 0xff0000}, {true, 0xff8080}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blendBefore ? "blending on before" : "blending off before");
        qt::xServer x;
        const std::string dir = scratchTree("blend", copyFont);
        std::vector<std::string> options = {"--rect-after-draw"};
        if (c.blendBefore) options.push_back("--blend-before-draw");
        qt::process probe(probeOn(x, dir, std::vector<float>(blockFrames, 0.f), options));
        const qt::windowId w = windowAtOrigin(x);
        ASSERT_NE(w, 0u);
        auto rectangleShows = [&](const qt::image& shot) {
            for (int y = 40; y < 90; y++)
                for (int col = 600; col < 700; col++)
                    if (shot.width != 1024 || channelDistance(shot.at(col, y), c.rectangle) > 1) return false;
            return true;
        };
        EXPECT_TRUE(rectangleShows(x.grabUntil(w, rectangleShows, pictureLimit)));
    }
}

// A font file that cannot serve: the strip and its lines still draw on
// every frame, the text does not, and every frame says so once.
TEST(fontFile, unusableFontLeavesTheStripAndOneErrorPerFrame) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> makeFont;
    } cases[] = {
        {"missing", [](const std::string&) {}},
        {"empty", [](const std::string& to) { qt::writeFile(to, ""); }},
        {"truncated", [](const std::string& to) { qt::writeFile(to, qt::readFile(fontPath).substr(0, 1000)); }},
        {"random", [](const std::string& to) {
             std::mt19937 bytes(4);
             std::string noise(26816, '\0');
             for (char& b : noise) b = char(bytes());
             qt::writeFile(to, noise);
         }},
        {"directory", [](const std::string& to) { mkdir(to.c_str(), 0755); }},
        {"symlink-loop", [](const std::string& to) { ASSERT_EQ(symlink("DIN.otf", to.c_str()), 0); }},
        // 2 GiB and one byte of zeros, sparse: past any 32-bit signed size.
        {"huge", [](const std::string& to) {
             qt::writeFile(to, "");
             ASSERT_EQ(truncate(to.c_str(), (off_t(1) << 31) + 1), 0);
         }},
    };
    const std::vector<float> left = sampleBlock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qt::xServer x;
        const std::string dir = scratchTree(std::string("font-") + c.name, c.makeFont);
        qt::process probe(probeOn(x, dir, left, {"--mark-frames"}));
        const qt::windowId w = windowAtOrigin(x);
        ASSERT_NE(w, 0u);
        const qt::image shot = grabPicture(x, w, expectedPicture(1024, 768, left, {}));
        expectPicture(shot, expectedPicture(1024, 768, left, {}), dir);

        const std::vector<std::string> lines = waitForLines(dir + "/stdout", 20);
        ASSERT_GE(lines.size(), 20u);
        for (size_t i = 0; i < lines.size(); i++) {
            if (i % 2) ASSERT_EQ(lines[i], "frame") << "line " << i;
            else ASSERT_TRUE(std::regex_match(lines[i], std::regex(fontNotAllocated))) << lines[i];
        }
        EXPECT_TRUE(probe.running());
    }
}

// A font whose glyph data stops part-way opens: the glyphs that are there
// draw, the rest are empty, and nothing crashes.
TEST(fontFile, cutShortFontStillDrawsTheStrip) {
    qt::xServer x;
    const std::string dir = scratchTree("font-cut", [](const std::string& to) {
        qt::writeFile(to, qt::readFile(fontPath).substr(0, 6000));
    });
    const std::vector<float> left = sampleBlock();
    qt::process probe(probeOn(x, dir, left));
    const qt::windowId w = windowAtOrigin(x);
    ASSERT_NE(w, 0u);
    const picture want = expectedPicture(1024, 768, left, {});
    auto stripShows = [&](const qt::image& shot) {
        for (int y = 0; y < stripHeight; y++)
            for (int col = 0; col < stripWidth; col++)
                if (shot.width != 1024 || shot.at(col, y) != want.colours.at(col, y)) return false;
        return true;
    };
    const qt::image shot = x.grabUntil(w, stripShows, pictureLimit);
    EXPECT_TRUE(stripShows(shot));
    shot.savePpm(dir + "/shot.ppm");
    EXPECT_EQ(qt::readFile(dir + "/stdout"), "");
    EXPECT_TRUE(probe.running());
}

// The real program started where ../../../data holds no font.
TEST(fontFile, quorvelWithoutItsFontKeepsDrawingAndReporting) {
    qt::xServer x;
    const std::string dir = scratchTree("font-none", [](const std::string&) {});
    qt::process quorvel(withoutAudio(x, dir, {QUORVEL_EXE}));
    const qt::windowId w = windowAtOrigin(x);
    ASSERT_NE(w, 0u);
    const std::vector<float> silence(blockFrames, 0.f);
    const qt::image shot = grabPicture(x, w, expectedPicture(1024, 768, silence, {}));
    expectPicture(shot, expectedPicture(1024, 768, silence, {}), dir);

    const std::vector<std::string> lines = waitForLines(dir + "/stdout", 10);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(fontNotAllocated))) << lines[0];
    for (const std::string& line : lines) ASSERT_EQ(line, lines[0]);
    const size_t seen = lines.size();
    EXPECT_GT(waitForLines(dir + "/stdout", seen + 10).size(), seen) << "the lines stopped coming";
    expectStreamFailed(dir);
}

// Glyphs whose outlines are damaged: one line each, in order, and the font
// still loads with all the others.
std::string withBrokenGlyphs(const std::string& font, const std::string& characters) {
    auto u16 = [&](size_t at) { return unsigned((unsigned char)font[at] << 8 | (unsigned char)font[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    auto table = [&](const char* tag) {
        for (size_t i = 0; i < u16(4); i++)
            if (font.compare(12 + 16 * i, 4, tag) == 0) return size_t(u32(12 + 16 * i + 8));
        ADD_FAILURE() << "no " << tag << " table";
        return size_t(0);
    };
    const bool shortOffsets = u16(table("head") + 50) == 0;
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.data()), FT_Long(font.size()), 0, &face);
    std::string damaged = font;
    for (char c : characters) {
        const size_t index = FT_Get_Char_Index(face, FT_ULong(c));
        const size_t offset = shortOffsets ? 2 * size_t(u16(table("loca") + 2 * index))
                                           : size_t(u32(table("loca") + 4 * index));
        // A contour count far beyond what the glyph's data holds.
        damaged[table("glyf") + offset] = 0x7f;
        damaged[table("glyf") + offset + 1] = char(0xff);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return damaged;
}

TEST(fontFile, aGlyphThatFailsIsReportedAndLoadingGoesOn) {
    qt::xServer x;
    const std::string broken = "Ex"; // codes 69 and 120, neither in the readout
    const std::string dir = scratchTree("font-glyphs", [&](const std::string& to) {
        qt::writeFile(to, withBrokenGlyphs(qt::readFile(fontPath), broken));
    });
    const std::vector<float> left(blockFrames, 0.f);
    qt::process probe(probeOn(x, dir, left));
    const qt::windowId w = windowAtOrigin(x);
    ASSERT_NE(w, 0u);
    const std::vector<glyphImage> text = layOut(readoutAfter(left), textX, textY, broken);
    const qt::image shot = grabPicture(x, w, expectedPicture(1024, 768, left, text));
    expectPicture(shot, expectedPicture(1024, 768, left, text), dir);
    EXPECT_EQ(qt::readFile(dir + "/stdout"),
              "OF_ERROR: error with FT_Load_Glyph 36\nOF_ERROR: error with FT_Load_Glyph 87\n");
}

} // namespace
