#include "ofGraphics.h"

#include <GL/gl.h>

#include <cmath>

namespace {

struct rgba {
    float r, g, b, a;
};

rgba background{200 / 255.f, 200 / 255.f, 200 / 255.f, 1.f};

float clampUnit(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

void drawVertices(GLenum mode, const GLfloat* xy, GLsizei count) {
    glVertexPointer(2, GL_FLOAT, 0, xy);
    glDrawArrays(mode, 0, count);
}

} // namespace

void ofBackground(int r, int g, int b) {
    background = {r / 255.f, g / 255.f, b / 255.f, 1.f};
}

void ofSetColor(int hex) {
    glColor4f(clampUnit(((hex >> 16) & 0xff) / 255.f), clampUnit(((hex >> 8) & 0xff) / 255.f),
              clampUnit((hex & 0xff) / 255.f), 1.f);
}

void ofRect(float x, float y, float w, float h) {
    const GLfloat quad[] = {x, y, x + w, y, x + w, y + h, x, y + h};
    drawVertices(GL_TRIANGLE_FAN, quad, 4);
}

void ofLine(float x1, float y1, float x2, float y2) {
    // Drawn as a filled band one pixel across the line's main direction
    // rather than as a GL line: GL leaves the pixels at a line's ends to a
    // diamond rule that Mesa's llvmpipe applies on a coarse sub-pixel grid,
    // so ends a fraction of a pixel off a whole coordinate gained or lost a
    // pixel. A polygon lights exactly the pixels whose centres it covers,
    // so a segment from (i, a) to (i, b) lights column i, the rows whose
    // centres lie between a and b: 100 to 200 lights rows 100..199, 100 to
    // 0 rows 0..99, and a segment of zero length nothing. A centre exactly
    // on an end counts for the lower end only, as for any polygon edge.
    const bool steep = std::fabs(y2 - y1) >= std::fabs(x2 - x1);
    const float across = steep ? 1.f : 0.f;
    const float down = steep ? 0.f : 1.f;
    const GLfloat band[] = {x1, y1, x2, y2, x2 + across, y2 + down, x1 + across, y1 + down};
    drawVertices(GL_TRIANGLE_FAN, band, 4);
}

void ofSetupGraphicDefaults() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    ofBackground(200, 200, 200);
    ofSetColor(0xffffff);
}

void ofClearToBackground() {
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ofSetupScreen(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window shrunk to no height still gets a valid projection.
    glOrtho(0, width, height > 0 ? height : 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
