// TrueType/OpenType text of the kit: FreeType renders the glyphs of the
// character codes 33..127 once, at load, into one GL texture each; drawing
// places them along a pen. Main thread only (needs the GL context).
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

class ofTrueTypeFont {
public:
    ofTrueTypeFont() = default;
    ~ofTrueTypeFont();
    ofTrueTypeFont(const ofTrueTypeFont&) = delete;
    ofTrueTypeFont& operator=(const ofTrueTypeFont&) = delete;

    // Opens the face through the data path at `fontsize` points, 96 dpi.
    // A file FreeType cannot open leaves the font unloaded, silently.
    void loadFont(const std::string& filename, int fontsize, bool bAntiAliased = true,
                  bool bFullCharacterSet = false, bool makeContours = false);

    // Draws text with (x, y) the start of the first baseline, in the
    // current colour. An unloaded font logs an error and draws nothing.
    void drawString(const std::string& text, float x, float y);

    float getLineHeight() const { return lineHeight; }

    bool bLoadedOk = false;

private:
    struct glyph {
        int width = 0;
        int height = 0;
        int left = 0;    // bitmap left bearing
        int top = 0;     // bitmap top bearing, upwards from the baseline
        int advance = 0; // whole pixels
        GLuint texture = 0;
    };

    void release();
    void drawGlyph(const glyph& g, float penX, float baseline) const;

    std::vector<glyph> glyphs;
    float lineHeight = 0.f;
};
