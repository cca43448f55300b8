// Run: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/quorvel_bench_frame_baseline
//
// The least a GL program does to show quorvel's picture, for
// quorvel_bench_frame to be measured against: the same window, the strip
// and its 256 lines as one vertex array drawn by one call, the readout as
// one texture rendered once at start and drawn as one quad. Unpaced;
// prints frames per second.
#include "aubioAnalyzer.h"
#include "benchPicture.h"
#include "frameClock.h"
#include "readout.h"

#include <GL/freeglut.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int width = 1024;
constexpr int height = 768;
constexpr int fontSize = 50;

struct shownBlock {
    std::vector<float> left;
    std::string readout;
};

// The strip's samples and the readout, analysed as quorvel analyses them.
shownBlock analyseTone() {
    std::vector<float> tone = benchTone();
    aubioAnalyzer AA;
    AA.setup();
    std::vector<float> left(blockFrames);
    forEachBlock(tone, [&](float* block) {
        const int frames = takeLeftChannel(block, blockFrames, left.data());
        AA.processAudio(left.data(), frames);
    });
    return {left, readoutText(AA.pitch, AA.amplitude)};
}

// ---- the strip and its lines: coloured triangles, one array ----------

struct vertex {
    GLfloat x, y, r, g, b;
};

void addRectangle(std::vector<vertex>& v, float x0, float y0, float x1, float y1, float grey) {
    const GLfloat corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) v.push_back({c[0], c[1], grey, grey, grey});
}

// The strip, then each sample as the one-pixel band quorvel fills from the
// centre line to the sample's end.
std::vector<vertex> stripGeometry(const std::vector<float>& left) {
    std::vector<vertex> v;
    addRectangle(v, 0, 0, 256, 200, 0x33 / 255.f);
    for (int i = 0; i < blockFrames; i++)
        addRectangle(v, float(i), 100.f, float(i + 1), 100.f + left[size_t(i)] * 200.f, 1.f);
    return v;
}

// ---- the readout: one coverage texture -------------------------------

struct textImage {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN; // pixels covered, x1 and y1 past the end
    std::vector<unsigned char> coverage;
};

struct placedGlyph {
    int x, y, w, h;
    std::vector<unsigned char> coverage;
};

int firstPixelFrom(float edge) { return int(std::ceil(edge - 0.5f)); }

// The glyphs placed as quorvel's text renderer places them, then merged:
// black over white through coverages a and b lets (1 - a)(1 - b) through.
textImage renderText(const std::string& text, float x, float y) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, QUORVEL_FONT, 0, &face)) {
        std::fprintf(stderr, "cannot open %s\n", QUORVEL_FONT);
        std::exit(1);
    }
    FT_Set_Char_Size(face, fontSize * 64, fontSize * 64, 96, 96);
    FT_Load_Char(face, 'p', FT_LOAD_RENDER);
    const float spaceWidth = float(face->glyph->bitmap.width);

    std::vector<placedGlyph> glyphs;
    textImage image;
    float penX = x, baseline = y;
    for (unsigned char c : text) {
        if (c == '\n') {
            penX = x;
            baseline += float(fontSize) * 1.43f;
            continue;
        }
        if (c == ' ') {
            penX += spaceWidth;
            continue;
        }
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        const FT_GlyphSlot slot = face->glyph;
        placedGlyph g{firstPixelFrom(penX + float(slot->bitmap_left + 2)),
                      firstPixelFrom(baseline - float(slot->bitmap_top) + 2.f), int(slot->bitmap.width),
                      int(slot->bitmap.rows), {}};
        for (int row = 0; row < g.h; row++)
            for (int col = 0; col < g.w; col++) g.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + col]);
        image.x0 = std::min(image.x0, g.x), image.y0 = std::min(image.y0, g.y);
        image.x1 = std::max(image.x1, g.x + g.w), image.y1 = std::max(image.y1, g.y + g.h);
        glyphs.push_back(std::move(g));
        penX += float(slot->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const int w = image.x1 - image.x0;
    std::vector<float> light(size_t(w) * size_t(image.y1 - image.y0), 1.f);
    for (const placedGlyph& g : glyphs)
        for (int row = 0; row < g.h; row++)
            for (int col = 0; col < g.w; col++)
                light[size_t(g.y + row - image.y0) * size_t(w) + size_t(g.x + col - image.x0)] *=
                    1.f - g.coverage[size_t(row * g.w + col)] / 255.f;
    for (float l : light) image.coverage.push_back((unsigned char)std::lround(255.f * (1.f - l)));
    return image;
}

GLuint uploadText(const textImage& image) {
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, image.x1 - image.x0, image.y1 - image.y0, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, image.coverage.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return texture;
}

// ---- the frame loop ---------------------------------------------------

std::vector<vertex> strip;
GLfloat textQuad[16]; // x, y, s, t for each corner
frameClock clock{"baseline"};

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(vertex), &strip[0].x);
    glColorPointer(3, GL_FLOAT, sizeof(vertex), &strip[0].r);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(strip.size()));
    glDisableClientState(GL_COLOR_ARRAY);

    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glColor3f(0.f, 0.f, 0.f);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), textQuad);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(GLfloat), textQuad + 2);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);

    clock.frameDrawn();
    glutSwapBuffers();
}

void reshape(int w, int h) {
    glViewport(0, 0, w, h > 0 ? h : 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

int main(int argc, char** argv) {
    const shownBlock shown = analyseTone();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutCreateWindow("");

    strip = stripGeometry(shown.left);
    const textImage text = renderText(shown.readout, 50.f, 300.f);
    uploadText(text);
    const auto x0 = GLfloat(text.x0), y0 = GLfloat(text.y0), x1 = GLfloat(text.x1), y1 = GLfloat(text.y1);
    const GLfloat quad[16] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1};
    std::copy(std::begin(quad), std::end(quad), textQuad);

    glClearColor(1.f, 1.f, 1.f, 1.f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutIdleFunc(glutPostRedisplay);
    glutMainLoop();
}
