// What the kit's run loop calls on quorvel's application object, and when,
// seen through the probe (runLoopProbe.cpp), which logs every callback.
#include "process.h"
#include "windowManager.h"
#include "xserver.h"

#include <GL/freeglut_std.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

using namespace std::chrono_literals;

namespace {

// Added to GLUT's special key codes, which overlap the character codes: 'a' is logged as 97, but
// F1 as GLUT_KEY_F1 + 256.
constexpr int specialKey = 256;

using lines = std::vector<std::string>;

lines linesOf(const std::string& text) {
    lines result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Keeps the order of the log. The break adds a line once even if several prefixes match it.
lines startingWith(const lines& all, const std::vector<std::string>& prefixes) {
    lines result;
    for (const std::string& line : all)
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                result.push_back(line);
                break;
            }
    return result;
}

lines userInput(const lines& all) { return startingWith(all, {"key", "mouse"}); }

// A probe whose window sits at the screen's top-left corner with the
// pointer over it; it is held inside setup until start().
struct runningProbe {
    // Members are destroyed in reverse order, so the probe is killed while its X server still
    // runs. dir must also stay ahead of logPath and gatePath, whose initializers read it.
    qt::xServer x;
    std::string dir;
    std::string logPath;
    std::string gatePath;
    std::unique_ptr<qt::process> probe;
    qt::windowId w = 0;

    explicit runningProbe(const std::string& name)
        : dir(qt::scratchDir(name)), logPath(dir + "/log"), gatePath(dir + "/gate") {
        qt::launch how;
        how.argv = {QUORVEL_RUNLOOP_PROBE};
        // The font is reached as ../../../data/DIN.otf from here.
        how.cwd = QUORVEL_BINARY_DIR "/share/quorvel/apps/quorvel/bin";
        how.env = {{"DISPLAY", x.display()}, {"PULSE_SERVER", "unix:" + dir + "/no-server"},
                   {"JACK_NO_START_SERVER", "1"}, {"QUORVEL_PROBE_LOG", logPath},
                   {"QUORVEL_PROBE_GATE", gatePath}};
        how.stdoutPath = dir + "/stdout";
        how.stderrPath = dir + "/stderr";
        probe = std::make_unique<qt::process>(how);
        w = x.waitForWindow(10s);
        // A constructor cannot report a failed assertion to its test, so w stays 0 and each test
        // checks it before going on.
        if (!w) return;
        // With the window at the root's origin, screen and window coordinates agree:
        // pointerTo(300, 400) is logged as 300 400. The pointer must be over the window for key
        // events to reach it.
        x.moveTo(w, 0, 0);
        x.pointerTo(500, 500);
    }

    lines log() const { return linesOf(qt::readFile(logPath)); }

    bool waitForLine(const std::string& line, std::chrono::milliseconds limit = 5s) const {
        return qt::waitFor([&] { return qt::countLines(qt::readFile(logPath), line) > 0; }, limit, 10ms);
    }

    // Lets setup return; true once the first frame has been drawn, with
    // mouseX and mouseY still 0.
    bool start() const {
        qt::writeFile(gatePath, "");
        return waitForLine("draw at 0 0");
    }

    int endWithEscape() {
        x.keyDown("Escape");
        // A time-out becomes -1, which cannot pass for the expected 0. The key is never released,
        // so logs end their input with keyPressed 27 and no keyReleased.
        return probe->wait(5s).value_or(-1);
    }
};

} // namespace

TEST(callbacks, setupThenUpdateThenFramesAndNoMouseBeforeTheFirstFrame) {
    runningProbe p("early-mouse");
    ASSERT_NE(p.w, 0u);
    // Without this wait the input below might be sent before the probe is inside setup, and the
    // test would not cover the intended moment.
    ASSERT_TRUE(p.waitForLine("setup"));
    // The probe is held inside setup: these reach its queue before any
    // frame, and the kit takes them in before it displays the first.
    p.x.pointerTo(100, 100);
    p.x.button(1, true);
    p.x.pointerTo(120, 130);
    p.x.button(1, false);
    p.x.pointerTo(140, 150);
    ASSERT_TRUE(p.start()) << "the first frame was drawn with mouseX, mouseY not 0";
    // Input after the first frame does reach it.
    p.x.pointerTo(300, 400);
    EXPECT_TRUE(p.waitForLine("mouseMoved 300 400 at 300 400"));
    EXPECT_EQ(p.endWithEscape(), 0);

    const lines log = p.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "setup");
    EXPECT_EQ(log[1], "update");
    const auto firstDraw = std::find(log.begin(), log.end(), "draw at 0 0");
    // The draw prefix also catches an earlier frame drawn at other coordinates, which the search
    // for "draw at 0 0" would have passed over.
    EXPECT_TRUE(startingWith(lines(log.begin(), firstDraw), {"draw", "mouse", "key"}).empty());
    // The early moves and clicks must be missing altogether, not merely delayed, so the whole run
    // holds just the later move and the Escape.
    EXPECT_EQ(userInput(log), (lines{"mouseMoved 300 400 at 300 400", "keyPressed 27"}));
}

TEST(callbacks, keysAndMouseAfterTheFirstFrameReachTheApplication) {
    runningProbe p("input");
    ASSERT_NE(p.w, 0u);
    ASSERT_TRUE(p.start());
    struct keyCase {
        const char* keysym;
        int code;
    };
    const keyCase keys[] = {
        {"a", 'a'},
        {"F1", GLUT_KEY_F1 + specialKey},
        {"Left", GLUT_KEY_LEFT + specialKey},
    };
    // Built up in the order the input is sent and compared as a whole, so a lost, repeated or
    // reordered callback fails the test.
    lines expected;
    for (const keyCase& k : keys) {
        p.x.keyDown(k.keysym);
        p.x.keyUp(k.keysym);
        expected.push_back("keyPressed " + std::to_string(k.code));
        expected.push_back("keyReleased " + std::to_string(k.code));
    }
    p.x.pointerTo(300, 400);
    p.x.button(1, true);
    p.x.pointerTo(310, 420);
    p.x.button(1, false);
    p.x.button(3, true);
    p.x.pointerTo(320, 440);
    p.x.button(3, false);
    const std::string left = std::to_string(GLUT_LEFT_BUTTON);
    const std::string right = std::to_string(GLUT_RIGHT_BUTTON);
    // X buttons 1 and 3 are logged under GLUT's left and right numbers. Motion with a button held
    // counts as a drag, not a move, and each release is logged twice, with and without arguments.
    // The right press is at 310 420 because the pointer has not moved since the left release.
    expected.insert(expected.end(), {
        "mouseMoved 300 400 at 300 400",
        "mousePressed 300 400 " + left + " at 300 400",
        "mouseDragged 310 420 " + left + " at 310 420",
        "mouseReleased 310 420 " + left + " at 310 420",
        "mouseReleased",
        "mousePressed 310 420 " + right + " at 310 420",
        "mouseDragged 320 440 " + right + " at 320 440",
        "mouseReleased 320 440 " + right + " at 320 440",
        "mouseReleased",
    });
    // Waiting for the last release keeps the resize from overlapping the mouse input. The pointer
    // at 320, 440 also lies inside 800x600, so Escape still reaches the window afterwards.
    EXPECT_TRUE(p.waitForLine("mouseReleased 320 440 " + right + " at 320 440"));
    p.x.resize(p.w, 800, 600);
    EXPECT_TRUE(p.waitForLine("windowResized 800 600"));
    EXPECT_EQ(p.endWithEscape(), 0);

    const lines log = p.log();
    expected.push_back("keyPressed 27");
    EXPECT_EQ(userInput(log), expected);
    // The first entry comes from the window opening at its initial size; only the second answers
    // the resize above.
    EXPECT_EQ(startingWith(log, {"windowResized"}), (lines{"windowResized 1024 768", "windowResized 800 600"}));
}

namespace {

struct probeExit {
    const char* name;
    std::function<void(qt::xServer&, qt::windowId)> ask;
    lines input; // the key and mouse callbacks of the whole run, all before exit
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const probeExit& c, std::ostream* out) { *out << c.name; }

} // namespace

class callbacksAtExit : public ::testing::TestWithParam<probeExit> {};

TEST_P(callbacksAtExit, exitThenDeletionReleasingTheFontBeforeTheAnalyzer) {
    runningProbe p(GetParam().name);
    ASSERT_NE(p.w, 0u);
    ASSERT_TRUE(p.start());
    GetParam().ask(p.x, p.w);
    EXPECT_EQ(p.probe->wait(5s), 0);
    EXPECT_EQ(qt::readFile(p.dir + "/stdout"), "");

    const lines log = p.log();
    const auto exitLine = std::find(log.begin(), log.end(), "exit");
    ASSERT_NE(exitLine, log.end());
    EXPECT_EQ(userInput(lines(log.begin(), exitLine)), GetParam().input);
    // Equal to the check on the part before exit, so together they show that no key or mouse
    // callback came after exit.
    EXPECT_EQ(userInput(log), GetParam().input);
    const lines teardown(exitLine, log.end());
    // The least possible teardown is exit, delete, one glDeleteTextures and del_aubio_pitch. This
    // must hold before the next lines, which index into the list and subtract 3 from its unsigned
    // size.
    ASSERT_GE(teardown.size(), 4u) << "the font released no texture";
    EXPECT_EQ(teardown[1], "delete");
    // All but the first two lines and the last must be texture releases: with six teardown lines,
    // that means three glDeleteTextures in a row.
    EXPECT_EQ(lines(teardown.begin() + 2, teardown.end() - 1), lines(teardown.size() - 3, "glDeleteTextures"));
    EXPECT_EQ(teardown.back(), "del_aubio_pitch");
}

// The case name becomes the test name's suffix, so it may hold only letters, digits and
// underscores. Closing through the window manager involves no key, hence its empty input list.
INSTANTIATE_TEST_SUITE_P(
    ways, callbacksAtExit,
    ::testing::Values(probeExit{"escape", [](qt::xServer& x, qt::windowId) { x.keyDown("Escape"); },
                                {"keyPressed 27"}},
                      probeExit{"windowManagerClose",
                                [](qt::xServer& x, qt::windowId w) { qt::askToClose(x, w); }, {}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(callbacks, everyFrameStartsFromTheBackground) {
    runningProbe p("clear");
    ASSERT_NE(p.w, 0u);
    ASSERT_TRUE(p.start());
    // The probe's marker takes one of three places per frame; a frame
    // drawn over an earlier one without clearing would show two or three.
    for (int i = 0; i < 10; i++) {
        const qt::image shot = p.x.grabWhen(p.w, 0, 0, 0x333333, 5s);
        int markers = 0;
        // The places lie at x = 610, 650 and 690. Each comparison adds 1 for a black pixel, so a
        // sum of 0 means the marker is missing and 2 or 3 means older frames show through.
        for (int place = 0; place < 3; place++) markers += shot.at(610 + 40 * place, 610) == 0x000000;
        ASSERT_EQ(markers, 1) << "grab " << i;
        ASSERT_EQ(shot.at(630, 610), 0xffffffu);
    }
    EXPECT_EQ(p.endWithEscape(), 0);
}
