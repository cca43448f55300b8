#include "ofGraphics.h"

#include <GL/gl.h>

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
    // GL rasterises a line through pixel centres and leaves out its last
    // pixel; moving both ends by half a pixel makes a segment from (i, a)
    // to (i, b) light exactly column i, rows a up to (not including) b.
    const GLfloat line[] = {x1 + 0.5f, y1 + 0.5f, x2 + 0.5f, y2 + 0.5f};
    drawVertices(GL_LINES, line, 2);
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
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
