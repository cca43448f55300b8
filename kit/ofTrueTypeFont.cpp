#include "ofTrueTypeFont.h"

#include "ofLog.h"
#include "ofUtils.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

namespace {

constexpr int firstCharacter = 33;
constexpr int dotsPerInch = 96;
constexpr float lineHeightPerPoint = 1.43f;
// Glyph images sit this many pixels right of and below their FreeType box.
constexpr int glyphOffset = 2;
// Glyph images live on as textures for as long as the font. A damaged or
// hostile font can ask for images tens of thousands of pixels a side,
// hundreds of megabytes each; a glyph whose image would be more than this
// many em on a side counts as one that cannot be loaded.
constexpr long maxImageEms = 16;

#ifdef __FILE_NAME__
constexpr const char* sourceName = __FILE_NAME__;
#else
constexpr const char* sourceName = "ofTrueTypeFont.cpp";
#endif

// A glyph's image as tightly packed 8-bit coverage, top row first. FreeType
// renders outlines to 8-bit (or, not anti-aliased, 1-bit) images, but glyphs
// of bitmap fonts and embedded strikes come as stored: 1, 2 or 4 bits a
// pixel, rows possibly bottom-up. FT_Bitmap_Convert brings every format to
// one byte a pixel with values 0..num_grays-1, stretched here to 0..255.
// Empty when there is no image to convert: a damaged bitmap glyph can come
// with a size but without pixels.
std::vector<unsigned char> coverageOf(FT_Library library, const FT_Bitmap& bitmap) {
    if (!bitmap.buffer) return {};
    FT_Bitmap packed;
    FT_Bitmap_Init(&packed);
    std::vector<unsigned char> pixels;
    if (FT_Bitmap_Convert(library, &bitmap, &packed, 1) == 0 && packed.num_grays > 1) {
        const unsigned brightest = unsigned(packed.num_grays - 1);
        pixels.resize(size_t(packed.width) * packed.rows);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (unsigned char)(packed.buffer[i] * 255u / brightest);
    }
    FT_Bitmap_Done(library, &packed);
    return pixels;
}

// Whether the glyph just loaded makes an image of at most maxSide pixels
// a side: an outline is measured before it is rendered, a bitmap as it is.
bool imageWithin(const FT_GlyphSlot slot, long maxSide) {
    if (slot->format == FT_GLYPH_FORMAT_BITMAP)
        return long(slot->bitmap.width) <= maxSide && long(slot->bitmap.rows) <= maxSide;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    return (box.xMax - box.xMin) / 64 <= maxSide && (box.yMax - box.yMin) / 64 <= maxSide;
}

GLuint uploadCoverage(const std::vector<unsigned char>& pixels, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Images are drawn one texel per pixel: each pixel takes its texel as is.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// An image edge at a fraction of a pixel (the second line's baseline is
// at 371.5) would have every texel straddle two pixels and blur. The image
// keeps the pixels whose centres it covers, the ones a quad at the exact
// edge would fill, and is moved onto them so each texel lands on one pixel.
float firstPixelFrom(float edge) { return std::ceil(edge - 0.5f); }

} // namespace

ofTrueTypeFont::~ofTrueTypeFont() { release(); }

void ofTrueTypeFont::release() {
    for (glyph& g : glyphs)
        if (g.texture) glDeleteTextures(1, &g.texture);
    glyphs.clear();
    bLoadedOk = false;
}

void ofTrueTypeFont::loadFont(const std::string& filename, int fontsize, bool bAntiAliased,
                              bool bFullCharacterSet, bool makeContours) {
    (void)makeContours; // outlines are not kept; only glyph images are drawn
    release();
    const std::string path = ofToDataPath(filename);

    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        ofLog(OF_LOG_ERROR, " PROBLEM WITH FT lib");
        return;
    }
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Char_Size(face, FT_F26Dot6(fontsize) << 6, FT_F26Dot6(fontsize) << 6, dotsPerInch,
                     dotsPerInch);
    lineHeight = float(fontsize) * lineHeightPerPoint;
    const long maxImageSide = maxImageEms * fontsize * dotsPerInch / 72;

    const int characterEnd = bFullCharacterSet ? 256 : 128;
    glyphs.resize(size_t(characterEnd - firstCharacter));
    for (int i = 0; i < int(glyphs.size()); ++i) {
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(i + firstCharacter));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || !imageWithin(face->glyph, maxImageSide) ||
            FT_Render_Glyph(face->glyph, bAntiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) {
            ofLog(OF_LOG_ERROR, "error with FT_Load_Glyph %i", i);
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        glyph& g = glyphs[size_t(i)];
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = int(slot->advance.x >> 6);
        if (g.width > 0 && g.height > 0) {
            const std::vector<unsigned char> coverage = coverageOf(library, slot->bitmap);
            if (!coverage.empty()) g.texture = uploadCoverage(coverage, g.width, g.height);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    bLoadedOk = true;
}

void ofTrueTypeFont::drawGlyph(const glyph& g, float penX, float baseline) const {
    if (!g.texture) return;
    const float x0 = firstPixelFrom(penX + float(g.left + glyphOffset));
    const float y0 = firstPixelFrom(baseline - float(g.top) + float(glyphOffset));
    const float x1 = x0 + float(g.width);
    const float y1 = y0 + float(g.height);
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(x0, y0);
    glTexCoord2f(1, 0); glVertex2f(x1, y0);
    glTexCoord2f(1, 1); glVertex2f(x1, y1);
    glTexCoord2f(0, 1); glVertex2f(x0, y1);
    glEnd();
}

void ofTrueTypeFont::drawString(const std::string& text, float x, float y) {
    if (!bLoadedOk) {
        ofLog(OF_LOG_ERROR, "Error : font not allocated -- line %d in %s", __LINE__, sourceName);
        return;
    }
    // Blending and texturing are ours only for this call.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    const int spaceCode = 'p' - firstCharacter;
    float penX = x;
    float baseline = y;
    for (unsigned char c : text) {
        if (c == '\n') {
            penX = x;
            baseline += lineHeight;
        } else if (c == ' ') {
            penX += float(glyphs[spaceCode].width);
        } else if (c >= firstCharacter && size_t(c - firstCharacter) < glyphs.size()) {
            const glyph& g = glyphs[size_t(c - firstCharacter)];
            drawGlyph(g, penX, baseline);
            penX += float(g.advance);
        }
    }
    glPopAttrib();
}
