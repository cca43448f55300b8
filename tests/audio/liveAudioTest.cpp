// The live path end to end: a real audio server as the microphone
// (PulseAudio, and PipeWire through its PulseAudio layer), the probe
// (quorvel's application object with its snapshots logged) as the
// listener, aubio itself (through the offline analyser) as the judge.
#include "liveRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace std::chrono_literals;

namespace {

// 196 Hz repeats every 225 frames and 300 Hz every 147: both fit a second
// exactly, so the looped signal has no seam. Both are loud.
constexpr size_t loopFrames = qt::audioRate;
constexpr double leftHz = 196, rightHz = 300;
constexpr float loud = 0.5f;
// The detector needs four blocks to fill its window.
constexpr int windowBlocks = 4;
constexpr auto flowLimit = 20s;

// Whether the run of samples appears as consecutive samples somewhere in
// the looped `signal`.
bool appearsIn(const std::vector<float>& run, const qt::samples& signal) {
    for (size_t start = 0; start < signal.size(); start++) {
        bool same = true;
        for (size_t k = 0; k < run.size() && same; k++) same = signal[(start + k) % signal.size()] == run[k];
        if (same) return true;
    }
    return false;
}

// A block the server delivered as silence in the middle of the tone.
bool isDropout(const live::shown& s) {
    return s.amplitude == 0.f && std::all_of(std::begin(s.left), std::end(s.left), [](float v) { return v == 0.f; });
}

qt::samples twice(const qt::samples& loop) {
    qt::samples both = loop;
    both.insert(both.end(), loop.begin(), loop.end());
    return both;
}

class liveAudio : public testing::TestWithParam<qt::pulseFlavour> {};

std::string serverName(qt::pulseFlavour flavour) {
    return flavour == qt::pulseFlavour::pulseAudio ? "PulseAudio" : "PipeWire";
}

} // namespace

namespace qt {
void PrintTo(pulseFlavour flavour, std::ostream* out) { *out << serverName(flavour); }
} // namespace qt

TEST_P(liveAudio, followsTheLeftChannelAsAubioDoes) {
    const qt::samples left = qt::harmonicTone(leftHz, loud, loopFrames);
    const qt::samples right = qt::harmonicTone(rightHz, loud, loopFrames);
    const std::string dir = qt::scratchDir("left");

    // Two loops cover every phase of the left tone against the block grid,
    // so whatever offset the live stream starts at, aubio has seen it.
    qt::writeWav(dir + "/tone.wav", qt::interleave(twice(left), twice(right)));
    const live::analysed offline = live::analyseOffline(dir + "/tone.wav", windowBlocks);
    ASSERT_FALSE(offline.pitch.empty());

    qt::pulseServer pulse(2, GetParam());
    pulse.play(qt::interleave(left, right));
    qt::xServer x;
    qt::process probe(live::probeOn(x, pulse.clientEnv(), dir));
    const std::string log = dir + "/probe.log";
    const auto first = live::waitForShown(log, [](const live::shown& s) { return s.amplitude > 0.1f; }, flowLimit);
    ASSERT_TRUE(first) << qt::readFile(dir + "/stderr");
    const long steady = first->blocks + windowBlocks + 1;
    ASSERT_TRUE(live::waitForShown(log, [&](const live::shown& s) { return s.blocks > steady + 200; }, flowLimit));

    // Level and samples belong to one block each, so every block is either
    // exactly one of the left tone or a dropout of the server (all zeros:
    // PipeWire was seen to deliver such blocks). The pitch comes from a
    // window of four blocks, and on an overloaded machine the servers drop
    // captured data without telling their client: a window with such a seam
    // reads another pitch, so only most windows are held to aubio's reading.
    int checked = 0, asAubio = 0;
    for (const live::shown& s : live::readProbeLog(log)) {
        if (s.blocks <= steady) continue;
        SCOPED_TRACE("after block " + std::to_string(s.blocks));
        ++checked;
        if (live::distanceToNearest(s.pitch, offline.pitch) < 1e-3f) ++asAubio;
        if (isDropout(s)) continue;
        EXPECT_LT(live::distanceToNearest(s.amplitude, offline.amplitude), 1e-6f) << s.amplitude;
        EXPECT_TRUE(appearsIn(s.left, left));
        EXPECT_FALSE(appearsIn(s.left, right));
    }
    EXPECT_GT(checked, 10);
    EXPECT_GT(4 * asAubio, 3 * checked) << asAubio << " of " << checked << " read as aubio does";

    x.moveTo(x.waitForWindow(5s), 0, 0);
    live::pressEscape(x);
    EXPECT_EQ(probe.wait(10s), 0) << qt::readFile(dir + "/stderr");
}

TEST_P(liveAudio, quietBlocksLeaveThePitch) {
    const size_t quarter = loopFrames / 4;
    const qt::stereoSamples quiet = qt::interleave(qt::silence(quarter), qt::silence(quarter));
    const qt::samples tone = qt::harmonicTone(leftHz, loud, loopFrames);
    const std::string dir = qt::scratchDir("quiet");
    const std::string log = dir + "/probe.log";

    qt::pulseServer pulse(2, GetParam());
    pulse.play(quiet);
    qt::xServer x;
    qt::process probe(live::probeOn(x, pulse.clientEnv(), dir));
    const auto flowing = live::waitForShown(log, [](const live::shown& s) { return s.blocks > 50; }, flowLimit);
    ASSERT_TRUE(flowing) << qt::readFile(dir + "/stderr");

    pulse.play(qt::interleave(tone, tone));
    const auto toned = live::waitForShown(
        log, [](const live::shown& s) { return s.amplitude > 0.1f && std::fabs(s.pitch - leftHz) < 5; }, flowLimit);
    ASSERT_TRUE(toned);

    // Once the tone's player is gone, its last samples pass the server's
    // buffers well within a hundred blocks; from then on all is quiet.
    pulse.play(quiet);
    const long quietFrom = live::readProbeLog(log).back().blocks + 100;
    const auto hushed = live::waitForShown(log, [&](const live::shown& s) { return s.blocks > quietFrom; }, flowLimit);
    ASSERT_TRUE(hushed);
    ASSERT_TRUE(live::waitForShown(log, [&](const live::shown& s) { return s.blocks > hushed->blocks + 100; }, flowLimit));

    for (const live::shown& s : live::readProbeLog(log)) {
        SCOPED_TRACE("after block " + std::to_string(s.blocks));
        if (s.blocks <= flowing->blocks) {
            EXPECT_EQ(s.amplitude, 0.f);
            EXPECT_EQ(s.pitch, 0.f);
        }
        if (s.blocks >= hushed->blocks) {
            EXPECT_EQ(s.amplitude, 0.f);
            EXPECT_EQ(s.pitch, hushed->pitch);
        }
    }
    // The detector would read silence as 0: quiet blocks were not analysed.
    EXPECT_GT(hushed->pitch, 0.f);

    x.moveTo(x.waitForWindow(5s), 0, 0);
    live::pressEscape(x);
    EXPECT_EQ(probe.wait(10s), 0) << qt::readFile(dir + "/stderr");
}

INSTANTIATE_TEST_SUITE_P(servers, liveAudio, testing::Values(qt::pulseFlavour::pulseAudio, qt::pulseFlavour::pipeWire),
                         [](const testing::TestParamInfo<qt::pulseFlavour>& server) { return serverName(server.param); });
