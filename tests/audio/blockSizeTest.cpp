// A device whose blocks are not 256 frames long: JACK's dummy driver with
// other periods, fed by a client that plays the same ramp into every
// block, so that where each entry of the strip came from shows in its value;
// and a device that changes its block size while quorvel runs.
#include "jackFeeder.h"
#include "liveRun.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr int stripEntries = 256;
constexpr uint32_t white = 0xffffff;
constexpr auto startLimit = 20s;

// Frame i of every block: left (i + 1) / 1024, right a constant that would
// show at once if the right channel were taken.
float rampAt(int frame) { return float(frame + 1) / 1024.f; }
constexpr float rightLevel = -0.4f;

qt::stereoSamples rampBlock(int frames) {
    qt::samples left(static_cast<size_t>(frames));
    const qt::samples right(static_cast<size_t>(frames), rightLevel);
    for (int i = 0; i < frames; i++) left[size_t(i)] = rampAt(i);
    return qt::interleave(left, right);
}

// Longer blocks give their first 256 frames; shorter ones only their own
// frames, the rest of the strip keeps what it held (zeros: no block ever
// reached it).
float expectedEntry(int entry, int period) { return entry < period ? rampAt(entry) : 0.f; }

float expectedLevel(int period) {
    const int taken = period < stripEntries ? period : stripEntries;
    float sum = 0.f;
    for (int i = 0; i < taken; i++) sum += rampAt(i);
    return sum / float(taken);
}

class otherBlockSize : public testing::TestWithParam<int> {};

} // namespace

TEST_P(otherBlockSize, stripKeeps256EntriesFromTheBlocksOwnFrames) {
    const int period = GetParam();
    const std::string dir = qt::scratchDir("period-" + std::to_string(period));
    qt::jackServer jack(2, period);
    live::jackFeeder feeder(jack.serverName(), rampBlock(period));
    qt::xServer x;
    qt::process probe(live::probeOn(x, jack.clientEnv(), dir, true));
    // RtAudio names its JACK client after the stream, which the kit leaves unnamed.
    ASSERT_TRUE(feeder.feed("RtApiJack", startLimit)) << qt::readFile(dir + "/stderr");
    const std::string log = dir + "/probe.log";
    const auto fed = live::waitForShown(log, [](const live::shown& s) { return s.amplitude > 0.f; }, startLimit);
    ASSERT_TRUE(fed) << qt::readFile(dir + "/stderr");
    // A second of blocks, whatever their size.
    const long secondOfBlocks = qt::audioRate / period;
    ASSERT_TRUE(live::waitForShown(
        log, [&](const live::shown& s) { return s.blocks > fed->blocks + secondOfBlocks; }, startLimit));

    int checked = 0;
    for (const live::shown& s : live::readProbeLog(log)) {
        if (s.blocks <= fed->blocks) continue;
        SCOPED_TRACE("after block " + std::to_string(s.blocks));
        ++checked;
        EXPECT_EQ(s.blockFrames, period);
        ASSERT_EQ(s.left.size(), size_t(stripEntries));
        for (int i = 0; i < stripEntries; i++) EXPECT_EQ(s.left[size_t(i)], expectedEntry(i, period)) << "entry " << i;
        EXPECT_NEAR(s.amplitude, expectedLevel(period), 1e-6f);
    }
    EXPECT_GT(checked, 10);

    // The window shows it too: line 100 reaches 20 pixels down in both,
    // line 200 is 39 pixels long only when block frame 200 is in the strip.
    const qt::windowId w = x.waitForWindow(5s);
    x.moveTo(w, 0, 0);
    const qt::image shot = x.grabWhen(w, 100, 115, white, 5s);
    EXPECT_EQ(shot.at(100, 115), white);
    EXPECT_EQ(shot.at(200, 130) == white, period > 200);

    live::pressEscape(x);
    EXPECT_EQ(probe.wait(10s), 0) << qt::readFile(dir + "/stderr");
    // Periods of 2.9 ms on a JACK server without real-time scheduling are
    // sometimes overrun on a busy machine, and quorvel says so; nothing else.
    const std::string out = qt::readFile(dir + "/stdout");
    EXPECT_EQ(qt::countLines(out, "Stream over/underflow detected."), std::count(out.begin(), out.end(), '\n')) << out;
}

INSTANTIATE_TEST_SUITE_P(jack, otherBlockSize, testing::Values(128, 512),
                         [](const testing::TestParamInfo<int>& p) { return "period" + std::to_string(p.param); });

// The JACK server's period changes under a running stream: RtAudio refuses
// to go on with buffers of the old size, quorvel prints its message once,
// the stream ends, no block of the new size reaches the application and the
// frames go on.
TEST(blockSizeChange, streamEndsWithTheLibrarysMessageAndFramesGoOn) {
    const std::string dir = qt::scratchDir("period-change");
    qt::jackServer jack;
    qt::xServer x;
    qt::process probe(live::probeOn(x, jack.clientEnv(), dir));
    const std::string log = dir + "/probe.log";
    ASSERT_TRUE(live::waitForShown(log, [](const live::shown& s) { return s.blocks > 100; }, startLimit))
        << qt::readFile(dir + "/stderr");

    qt::launch change;
    change.argv = {"jack_bufsize", "512"};
    change.env = jack.clientEnv();
    ASSERT_EQ(qt::run(change, 5s), 0);
    const int framesAtChange = live::readProbeLog(log).back().frame;
    const auto ended =
        live::waitForShown(log, [&](const live::shown& s) { return s.frame > framesAtChange + 200; }, startLimit);
    ASSERT_TRUE(ended);
    const int framesAtEnd = ended->frame;
    ASSERT_TRUE(
        live::waitForShown(log, [&](const live::shown& s) { return s.frame > framesAtEnd + 200; }, startLimit));
    for (const live::shown& s : live::readProbeLog(log)) {
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        if (s.blocks > 0) {
            EXPECT_EQ(s.blockFrames, 256);
        }
        if (s.frame >= framesAtEnd) {
            EXPECT_EQ(s.blocks, ended->blocks);
        }
    }

    x.moveTo(x.waitForWindow(5s), 0, 0);
    live::pressEscape(x);
    EXPECT_EQ(probe.wait(10s), 0);
    EXPECT_EQ(qt::readFile(dir + "/stderr"),
              "\nRtApiCore::callbackEvent(): the JACK buffer size has changed ... cannot process!\n\n");
}
