// The font files kept in tests/fuzz/fonts (inputs that once brought the
// font loader down or made it run away, and seeds in formats DIN.otf is
// not) replayed through the fuzz target on a private Xvfb, each in a
// process of its own: every one loads and draws and the process ends
// normally. Inputs derived from data/DIN.otf are, like it, under the SIL
// Open Font License 1.1 (data/DIN-OFL-1.1.txt).
#include "process.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace std::chrono_literals;

namespace {

// Lines a kept input must print, where they show that its fault is gone.
const std::map<std::string, std::vector<std::string>> requiredLines = {
    // '[' and '`' would be images of 23401x18815 pixels, and four more
    // glyphs 1293 pixels tall: none is rendered, each is reported.
    {"oversized-glyphs.ttf",
     {"OF_ERROR: error with FT_Load_Glyph 14", "OF_ERROR: error with FT_Load_Glyph 18",
      "OF_ERROR: error with FT_Load_Glyph 42", "OF_ERROR: error with FT_Load_Glyph 44",
      "OF_ERROR: error with FT_Load_Glyph 58", "OF_ERROR: error with FT_Load_Glyph 63"}},
};

} // namespace

TEST(fontFuzzInputs, eachLoadsAndDrawsWithoutFault) {
    std::vector<std::filesystem::path> fonts;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_SOURCE_DIR "/tests/fuzz/fonts"))
        fonts.push_back(entry.path());
    std::sort(fonts.begin(), fonts.end());
    ASSERT_FALSE(fonts.empty());

    qt::xServer x;
    const std::string dir = qt::scratchDir("font-replay");
    for (const std::filesystem::path& font : fonts) {
        const std::string name = font.filename();
        SCOPED_TRACE(name);
        qt::launch replay;
        replay.argv = {FONT_REPLAY, font};
        replay.env = {{"DISPLAY", x.display()}};
        replay.stdoutPath = dir + "/" + name + ".out";
        replay.stderrPath = dir + "/" + name + ".err";
        EXPECT_EQ(qt::run(replay, 60s), 0) << qt::readFile(replay.stderrPath);
        const auto required = requiredLines.find(name);
        if (required == requiredLines.end()) continue;
        const std::string printed = qt::readFile(replay.stdoutPath);
        for (const std::string& line : required->second) EXPECT_EQ(qt::countLines(printed, line), 1) << line;
    }
}
