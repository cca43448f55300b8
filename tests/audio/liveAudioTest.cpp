// The live path end to end: a real audio server as the microphone
// (PulseAudio, and PipeWire through its PulseAudio layer), the probe
// (quorvel's application object with its snapshots logged) as the
// listener, aubio itself (through the offline analyser) as the judge.
#include "liveRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

using namespace std::chrono_literals;

namespace {

// 196 Hz repeats every 225 frames and 300 Hz every 147: both fit a second
// exactly, so the looped signal has no seam. Both are loud.
constexpr size_t loopFrames = qt::audioRate;
constexpr double leftHz = 196, rightHz = 300;
constexpr float loud = 0.5f;
// The detector needs four blocks to fill its window.
constexpr int windowBlocks = 4;
constexpr size_t blockFrames = 256;
constexpr size_t leftPeriod = 225;
constexpr auto flowLimit = 20s;

// How far `value` is from what the offline run read for a block that
// starts at the same point of the left tone's period as `start`.
float distanceAtSamePhase(float value, const std::vector<float>& readings, const std::vector<long>& blocks,
                          size_t start) {
    std::vector<float> samePhase;
    for (size_t i = 0; i < blocks.size(); i++)
        if (size_t(blocks[i]) * blockFrames % leftPeriod == start % leftPeriod) samePhase.push_back(readings[i]);
    return live::distanceToNearest(value, samePhase);
}

// Where the run of samples appears as consecutive samples of the looped
// `signal`: every start position.
std::vector<size_t> positionsIn(const std::vector<float>& run, const qt::samples& signal) {
    std::vector<size_t> starts;
    for (size_t start = 0; start < signal.size(); start++) {
        bool same = true;
        for (size_t k = 0; k < run.size() && same; k++) same = signal[(start + k) % signal.size()] == run[k];
        if (same) starts.push_back(start);
    }
    return starts;
}

bool appearsIn(const std::vector<float>& run, const qt::samples& signal) { return !positionsIn(run, signal).empty(); }

// The blocks of the probe's block log, placed in the looped left tone.
class blockPlaces {
public:
    blockPlaces(std::map<long, std::vector<float>> blockStarts, const qt::samples& loop)
        : starts(std::move(blockStarts)), tone(loop) {}

    // The block whose first samples the snapshot shows, searched back from
    // the block count read just after it; nothing unless exactly one fits.
    std::optional<long> blockOf(const live::shown& s) const {
        std::optional<long> found;
        for (long n = s.blocks; n > s.blocks - 8; n--) {
            const auto start = starts.find(n);
            if (start == starts.end() || start->second.empty() ||
                !std::equal(start->second.begin(), start->second.end(), s.left.begin()))
                continue;
            if (found) return std::nullopt;
            found = n;
        }
        return found;
    }

    // Where block n starts in the tone when the detector's window that ends
    // with it (n and the three before it) is one unbroken stretch of the
    // tone, with nothing dropped or inserted by the server inside it.
    std::optional<size_t> unbrokenAt(long n) {
        for (size_t end : placesOf(n)) {
            bool follows = true;
            for (long k = 1; k < windowBlocks && follows; k++) {
                const size_t expected = (end + tone.size() - size_t(k) * blockFrames % tone.size()) % tone.size();
                const std::vector<size_t>& before = placesOf(n - k);
                follows = std::find(before.begin(), before.end(), expected) != before.end();
            }
            if (follows) return end;
        }
        return std::nullopt;
    }

private:
    const std::vector<size_t>& placesOf(long n) {
        auto cached = places.find(n);
        if (cached != places.end()) return cached->second;
        const auto start = starts.find(n);
        return places[n] = start == starts.end() ? std::vector<size_t>{} : positionsIn(start->second, tone);
    }

    std::map<long, std::vector<float>> starts;
    const qt::samples& tone;
    std::map<long, std::vector<size_t>> places;
};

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
    qt::launch how = live::probeOn(x, pulse.clientEnv(), dir);
    const std::string blockLog = dir + "/blocks";
    how.env["QUORVEL_PROBE_BLOCKS"] = blockLog;
    qt::process probe(how);
    const std::string log = dir + "/probe.log";
    const auto first = live::waitForShown(log, [](const live::shown& s) { return s.amplitude > 0.1f; }, flowLimit);
    ASSERT_TRUE(first) << qt::readFile(dir + "/stderr");
    const long steady = first->blocks + windowBlocks + 1;
    ASSERT_TRUE(live::waitForShown(log, [&](const live::shown& s) { return s.blocks > steady + 200; }, flowLimit));

    // Level and samples belong to one block each, so every block is either
    // exactly one of the left tone or a dropout of the server (all zeros:
    // PipeWire was seen to deliver such blocks). The pitch comes from a
    // window of four blocks, and on an overloaded machine the servers drop
    // captured data without telling their client. The block log places
    // every block in the tone, so each window without such a seam is held
    // to aubio's reading of the same samples.
    blockPlaces places(live::blockStarts(blockLog), left);
    int unbrokenWindows = 0;
    for (const live::shown& s : live::readProbeLog(log)) {
        if (s.blocks <= steady) continue;
        SCOPED_TRACE("after block " + std::to_string(s.blocks));
        if (isDropout(s)) continue;
        EXPECT_LT(live::distanceToNearest(s.amplitude, offline.amplitude), 1e-6f) << s.amplitude;
        EXPECT_TRUE(appearsIn(s.left, left));
        EXPECT_FALSE(appearsIn(s.left, right));
        const std::optional<long> block = places.blockOf(s);
        const std::optional<size_t> start = block ? places.unbrokenAt(*block) : std::nullopt;
        if (!start) continue;
        ++unbrokenWindows;
        EXPECT_LT(distanceAtSamePhase(s.amplitude, offline.amplitude, offline.block, *start), 1e-6f) << s.amplitude;
        EXPECT_LT(distanceAtSamePhase(s.pitch, offline.pitch, offline.block, *start), 1e-3f)
            << s.pitch << " after block " << *block;
    }
    EXPECT_GT(unbrokenWindows, 10);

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
