#include "process.h"
#include "xserver.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// quorvel with no audio server to reach: the stream fails, the window runs.
qt::launch quorvelOn(const qt::xServer& x, const std::string& dir) {
    qt::launch how;
    how.argv = {QUORVEL_BINARY_DIR "/bin/quorvel"};
    how.env = {{"DISPLAY", x.display()}, {"PULSE_SERVER", "unix:" + dir + "/no-server"},
               {"JACK_NO_START_SERVER", "1"}};
    how.stdoutPath = dir + "/stdout";
    how.stderrPath = dir + "/stderr";
    return how;
}

} // namespace

TEST(runLoop, escEndsWithStatusZeroAndPrintsNothing) {
    qt::xServer x;
    const std::string dir = qt::scratchDir("esc");
    qt::process quorvel(quorvelOn(x, dir));
    qt::windowId w = x.waitForWindow(10s);
    ASSERT_NE(w, 0u);
    x.moveTo(w, 0, 0);
    qt::image shot = x.grabWhen(w, 600, 600, 0xffffff, 5s);
    EXPECT_EQ(shot.at(600, 600), 0xffffffu);
    x.pointerTo(500, 500);
    x.keyDown("Escape");
    EXPECT_EQ(quorvel.wait(5s), 0);
    EXPECT_EQ(qt::readFile(dir + "/stdout"), "");
}
