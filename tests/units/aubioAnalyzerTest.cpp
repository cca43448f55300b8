// The analyzer against aubio itself: every pitch it reports must be the one
// a bare YIN-FFT detector with the same settings gives when it is fed the
// loud blocks only, and the level must follow the block's own samples.
#include "aubioAnalyzer.h"

#include <aubio/aubio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int hop = 256;
using block = std::array<float, hop>;

// aubio's own detector, set up as the analyzer's should be, fed directly.
class barePitch {
public:
    barePitch() { aubio_pitch_set_unit(detector, "Hz"); }
    ~barePitch() {
        del_aubio_pitch(detector);
        del_fvec(out);
        del_fvec(in);
    }
    barePitch(const barePitch&) = delete;
    barePitch& operator=(const barePitch&) = delete;

    float detect(const block& samples) {
        std::copy(samples.begin(), samples.end(), in->data);
        aubio_pitch_do(detector, in, out);
        return out->data[0];
    }

private:
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    aubio_pitch_t* detector = new_aubio_pitch("yinfft", 1024, hop, 44100);
};

// Pitch after each block of `blocks`, from a fresh bare detector.
std::vector<float> barePitches(const std::vector<block>& blocks) {
    barePitch bare;
    std::vector<float> pitches;
    for (const block& b : blocks) pitches.push_back(bare.detect(b));
    return pitches;
}

block constant(float value) {
    block b;
    b.fill(value);
    return b;
}

// +level for the first half of each period, -level for the second.
block square(float level, int period) {
    block b;
    for (int i = 0; i < hop; i++) b[size_t(i)] = (i % period) < period / 2 ? level : -level;
    return b;
}

// Zeros, then `level` from the middle on.
block halfSilent(float level) {
    block b = constant(0.f);
    std::fill(b.begin() + hop / 2, b.end(), level);
    return b;
}

// One `peak` sample, then `rest` everywhere else.
block spike(float peak, float rest) {
    block b = constant(rest);
    b[0] = peak;
    return b;
}

// A fundamental with overtones at half and a quarter of its strength,
// `count` blocks long, continuing a tone that began `first` blocks earlier.
std::vector<block> harmonicTone(double hz, double gain, int count, int first = 0) {
    std::vector<block> blocks(static_cast<size_t>(count));
    for (int k = 0; k < count; k++)
        for (int i = 0; i < hop; i++) {
            const double phase = 2 * M_PI * hz * ((first + k) * hop + i) / 44100.0;
            blocks[size_t(k)][size_t(i)] =
                float(gain * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)));
        }
    return blocks;
}

std::vector<block> concat(std::vector<block> a, const std::vector<block>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class analyzer : public ::testing::Test {
protected:
    void SetUp() override { AA.setup(); }
    float feed(block b, int count = hop) {
        AA.processAudio(b.data(), count);
        return AA.pitch;
    }
    aubioAnalyzer AA;
};

TEST_F(analyzer, startsAtZero) {
    EXPECT_EQ(AA.pitch, 0.f);
    EXPECT_EQ(AA.amplitude, 0.f);
}

// Each block comes after a tone that set a pitch, and is followed by one
// more tone block. A loud block must enter the window (the probe's pitch is
// the bare detector's after tone, block, probe); a quiet one must not (the
// bare detector's after tone, probe) and must keep the tone's pitch.
// A fresh analyzer per case, and no other aubio object outlives it: its
// destructor runs aubio's clean-up, which ends every FFT plan still alive.
TEST(analyzerLevel, thresholdAndWindow) {
    struct levelCase {
        std::string name;
        block samples;
        float level;
        bool loud;
    };
    // The single-precision running sum of 256 magnitudes of 0.01 drifts
    // below 0.01 (and likewise for 0.0101), so those levels are not the
    // samples' own value.
    const levelCase cases[] = {
        {"silence", constant(0.f), 0.f, false},
        {"every sample 0.01 lands just below the threshold", constant(0.01f), 0.00999999233f, false},
        {"every sample 0.0101", constant(0.0101f), 0.01009998f, true},
        {"full-scale square", square(1.f, 64), 1.f, true},
        {"every sample -0.5", constant(-0.5f), 0.5f, true},
        {"every sample +0.5", constant(0.5f), 0.5f, true},
        {"mean magnitude, not root mean square", halfSilent(-0.5f), 0.25f, true},
        {"the single-precision sum drops tiny samples", spike(1.f, 1e-8f), 1.f / 256, false},
        {"a magnitude is the root of the single-precision square, which underflows", constant(1e-23f), 0.f, false},
    };
    const std::vector<block> tone = harmonicTone(330, 0.3, 4);
    const block probe = harmonicTone(330, 0.3, 1, 4)[0];

    for (const levelCase& c : cases) {
        SCOPED_TRACE(c.name);
        aubioAnalyzer subject;
        subject.setup();
        for (block b : tone) subject.processAudio(b.data(), hop);
        const float tonePitch = subject.pitch;

        block samples = c.samples;
        subject.processAudio(samples.data(), hop);
        EXPECT_EQ(subject.amplitude, c.level);
        EXPECT_EQ(double(subject.amplitude) > 0.01, c.loud);

        const std::vector<float> entered = barePitches(concat(tone, {c.samples, probe}));
        const std::vector<float> skipped = barePitches(concat(tone, {probe}));
        ASSERT_NE(entered.back(), skipped.back()) << "this block cannot show whether it entered the window";
        EXPECT_EQ(subject.pitch, c.loud ? entered[tone.size()] : tonePitch);

        block next = probe;
        subject.processAudio(next.data(), hop);
        EXPECT_EQ(subject.pitch, c.loud ? entered.back() : skipped.back());
    }
}

// Quiet blocks between loud ones: the pitch stays through them and every
// later loud block is analysed as if they had never come.
TEST_F(analyzer, quietBlocksLeaveThePitchAndTheWindowAlone) {
    const std::vector<block> loud = harmonicTone(262, 0.4, 8);
    // Each is quiet, each would disturb the window: a soft tone of another
    // pitch, silence, and a level right at the threshold.
    const std::vector<block> quiet = concat(harmonicTone(1000, 0.006, 3), {constant(0.f), constant(0.01f)});

    std::vector<block> heard(loud.begin(), loud.begin() + 4);
    heard = concat(heard, quiet);
    heard.insert(heard.end(), loud.begin() + 4, loud.end());

    const std::vector<float> expected = barePitches(loud);
    size_t loudSeen = 0;
    for (size_t i = 0; i < heard.size(); i++) {
        SCOPED_TRACE("block " + std::to_string(i));
        const float before = AA.pitch;
        const bool isLoud = i < 4 || i >= 4 + quiet.size();
        feed(heard[i]);
        EXPECT_EQ(AA.pitch, isLoud ? expected[loudSeen++] : before);
    }

    const std::vector<float> ifQuietEntered = barePitches(heard);
    EXPECT_NE(ifQuietEntered[4 + quiet.size()], expected[4]) << "the quiet blocks would not have shown in the window";
}

// A constant level has no period: once the window holds nothing else the
// detector finds none, and the pitch of the tone before must not survive.
TEST_F(analyzer, loudBlockWithoutPeriodSetsZero) {
    const std::vector<block> heard = concat(harmonicTone(440, 0.4, 4), std::vector<block>(4, constant(0.5f)));
    const std::vector<float> expected = barePitches(heard);
    for (size_t i = 0; i < heard.size(); i++) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(feed(heard[i]), expected[i]);
    }
    EXPECT_NE(expected[3], 0.f);
    EXPECT_EQ(AA.pitch, 0.f);
}

// A short block: the level is the mean over its own samples; the detector
// still takes the whole input vector, whose tail holds what the block
// before left there (zeros before any block).
TEST_F(analyzer, shortBlockLevelAndStaleTail) {
    constexpr int shortLength = 100;
    const block first = square(0.5f, 20);
    const block full = harmonicTone(300, 0.4, 1)[0];
    const block last = harmonicTone(500, 0.4, 1)[0];

    auto withTail = [](const block& head, const block& tail) {
        block b = tail;
        std::copy(head.begin(), head.begin() + shortLength, b.begin());
        return b;
    };
    const std::vector<block> expectedInput = {withTail(first, constant(0.f)), full, withTail(last, full)};
    const std::vector<float> expected = barePitches(expectedInput);

    EXPECT_EQ(feed(first, shortLength), expected[0]);
    EXPECT_EQ(AA.amplitude, 0.5f);
    EXPECT_EQ(feed(full), expected[1]);
    EXPECT_EQ(feed(last, shortLength), expected[2]);

    const std::vector<float> ifTailCleared = barePitches({expectedInput[0], full, withTail(last, constant(0.f))});
    EXPECT_NE(ifTailCleared[2], expected[2]) << "the stale tail would not have shown";
}

TEST_F(analyzer, harmonicToneGivesAubiosOwnPitch) {
    const std::vector<block> tone = harmonicTone(220, 0.4, 16);
    const std::vector<float> expected = barePitches(tone);
    for (size_t i = 0; i < tone.size(); i++) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(feed(tone[i]), expected[i]);
    }
    // Once the window holds only the tone the detector is near its fundamental.
    EXPECT_NEAR(AA.pitch, 220.f, 5.f);
}

} // namespace
