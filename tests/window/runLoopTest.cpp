// quorvel itself on a private Xvfb: the window it opens, what input does to
// it, and how it ends.
#include "process.h"
#include "windowManager.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t white = 0xffffff;
constexpr uint32_t stripGrey = 0x333333;
constexpr int stripWidth = 256;
constexpr int stripHeight = 200;

// quorvel with no audio server to reach: the stream fails, the window runs
// with a silent strip and a readout of zeros.
qt::launch quorvelOn(const qt::xServer& x, const std::string& dir) {
    qt::launch how;
    how.argv = {QUORVEL_BINARY_DIR "/bin/quorvel"};
    how.env = {{"DISPLAY", x.display()}, {"PULSE_SERVER", "unix:" + dir + "/no-server"},
               {"JACK_NO_START_SERVER", "1"}};
    how.stdoutPath = dir + "/stdout";
    how.stderrPath = dir + "/stderr";
    return how;
}

bool inStrip(int x, int y) { return x < stripWidth && y < stripHeight; }
// The two readout lines, with room around the glyphs of "pitch is : 0" and
// "amplitude is : 0.000" as drawn at (50, 300).
bool inReadout(int x, int y) { return x >= 40 && y >= 220 && y < 430; }

// The silent picture: a solid strip at the top-left corner, some text in
// the readout band, white everywhere else.
bool showsSilentPicture(const qt::image& shot) {
    bool textSeen = false;
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            const uint32_t p = shot.at(x, y);
            if (inStrip(x, y)) {
                if (p != stripGrey) return false;
            } else if (inReadout(x, y)) {
                textSeen = textSeen || p != white;
            } else if (p != white) {
                return false;
            }
        }
    }
    return textSeen;
}

// Frames follow each other within milliseconds: a few grabs spread over a
// moment see many of them. Returns the first grab that is not as wanted.
std::optional<qt::image> departure(qt::xServer& x, qt::windowId w,
                                   const std::function<bool(const qt::image&)>& wanted) {
    for (int i = 0; i < 5; i++) {
        std::this_thread::sleep_for(20ms);
        qt::image shot = x.grab(w);
        if (!wanted(shot)) return shot;
    }
    return std::nullopt;
}

// A started quorvel whose window sits at the screen's top-left corner, the
// pointer over it (keys go to the window under the pointer: no window
// manager gives focus), showing its first frames.
struct runningQuorvel {
    qt::xServer x;
    std::string dir;
    qt::process quorvel;
    qt::windowId w = 0;

    explicit runningQuorvel(const std::string& name)
        : dir(qt::scratchDir(name)), quorvel(quorvelOn(x, dir)) {
        w = x.waitForWindow(10s);
        if (!w) return;
        x.moveTo(w, 0, 0);
        x.pointerTo(500, 500);
    }
    qt::image firstPicture() { return x.grabUntil(w, showsSilentPicture, 5s); }
};

} // namespace

TEST(runLoop, opensAnUntitledDoubleBufferedRgbaWindowClearedToWhite) {
    runningQuorvel q("window");
    ASSERT_NE(q.w, 0u) << "no 1024x768 window";
    EXPECT_EQ(q.x.title(q.w), "");
    const qt::glxVisual visual = qt::visualOf(q.x, q.w);
    EXPECT_TRUE(visual.usesGl);
    EXPECT_TRUE(visual.rgba);
    EXPECT_TRUE(visual.doubleBuffer);
    EXPECT_GT(visual.alphaSize, 0);
    EXPECT_GT(visual.depthSize, 0);
    const qt::image shot = q.firstPicture();
    if (!showsSilentPicture(shot)) shot.savePpm(q.dir + "/shot.ppm");
    EXPECT_TRUE(showsSilentPicture(shot)) << "picture saved in " << q.dir;
}

namespace {

struct programExit {
    const char* name;
    std::function<void(qt::xServer&, qt::windowId)> ask;
};

void PrintTo(const programExit& c, std::ostream* out) { *out << c.name; }

} // namespace

class runLoopExit : public ::testing::TestWithParam<programExit> {};

TEST_P(runLoopExit, endsWithStatusZeroAndPrintsNothing) {
    runningQuorvel q(GetParam().name);
    ASSERT_NE(q.w, 0u);
    q.firstPicture();
    GetParam().ask(q.x, q.w);
    EXPECT_EQ(q.quorvel.wait(5s), 0);
    EXPECT_EQ(qt::readFile(q.dir + "/stdout"), "");
}

INSTANTIATE_TEST_SUITE_P(
    ways, runLoopExit,
    ::testing::Values(
        // A key release would reach a window that is already gone.
        programExit{"escape", [](qt::xServer& x, qt::windowId) { x.keyDown("Escape"); }},
        programExit{"windowManagerClose",
                    [](qt::xServer& x, qt::windowId w) {
                        ASSERT_TRUE(qt::offersDeleteWindow(x, w));
                        qt::askToClose(x, w);
                    }}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(runLoop, keysAndMouseChangeNothingVisible) {
    const std::vector<std::pair<const char*, std::function<void(qt::xServer&)>>> inputs = {
        {"letter", [](qt::xServer& x) { x.keyDown("a"); x.keyUp("a"); }},
        {"function key", [](qt::xServer& x) { x.keyDown("F1"); x.keyUp("F1"); }},
        {"arrows", [](qt::xServer& x) { x.keyDown("Left"); x.keyUp("Left"); x.keyDown("Up"); x.keyUp("Up"); }},
        {"pointer move", [](qt::xServer& x) { x.pointerTo(100, 100); x.pointerTo(700, 500); }},
        {"left click", [](qt::xServer& x) { x.button(1, true); x.button(1, false); }},
        {"right click", [](qt::xServer& x) { x.button(3, true); x.button(3, false); }},
        {"drag over the strip",
         [](qt::xServer& x) { x.pointerTo(50, 50); x.button(1, true); x.pointerTo(200, 150); x.button(1, false); }},
    };
    runningQuorvel q("input");
    ASSERT_NE(q.w, 0u);
    const qt::image before = q.firstPicture();
    ASSERT_TRUE(showsSilentPicture(before));
    for (const auto& [name, act] : inputs) {
        SCOPED_TRACE(name);
        act(q.x);
        const auto changed = departure(q.x, q.w, [&](const qt::image& s) { return s.pixels == before.pixels; });
        if (changed) changed->savePpm(q.dir + "/shot.ppm");
        ASSERT_FALSE(changed) << "picture saved in " << q.dir;
        ASSERT_TRUE(q.quorvel.running());
    }
    q.x.pointerTo(500, 500);
    q.x.keyDown("Escape");
    EXPECT_EQ(q.quorvel.wait(5s), 0);
}

class runLoopResize : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(runLoopResize, keepsStripAndTextAtTheirPixelPositions) {
    const auto [width, height] = GetParam();
    runningQuorvel q("resize");
    ASSERT_NE(q.w, 0u);
    ASSERT_TRUE(showsSilentPicture(q.firstPicture()));
    q.x.resize(q.w, width, height);
    const auto resized = [&](const qt::image& s) {
        return s.width == width && s.height == height && showsSilentPicture(s);
    };
    // Right after the resize the window can still show the last frame of
    // the old size, clipped; only the frames that follow tell.
    const qt::image first = q.x.grabUntil(q.w, resized, 5s);
    const std::optional<qt::image> wrong = resized(first) ? departure(q.x, q.w, resized) : first;
    if (wrong) wrong->savePpm(q.dir + "/shot.ppm");
    EXPECT_FALSE(wrong) << "picture saved in " << q.dir;
}

INSTANTIATE_TEST_SUITE_P(sizes, runLoopResize,
                         ::testing::Values(std::pair{800, 600}, std::pair{1200, 900}),
                         [](const auto& c) {
                             return std::to_string(c.param.first) + "x" + std::to_string(c.param.second);
                         });
