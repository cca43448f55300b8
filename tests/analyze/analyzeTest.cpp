// quorvel-analyze end to end, over WAV files written here with exact
// float samples.
#include "process.h"

#include <aubio/aubio.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int blockFrames = 256;
using channel = std::vector<float>;

// Interleaves the channels (all of one length) into a 32-bit float WAV.
void writeWav(const std::string& path, const std::vector<channel>& channels, int rate = 44100) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path);
    // The first channel sets the length, so the list must not be empty and no other channel may be
    // shorter.
    const size_t frames = channels[0].size();
    std::vector<float> interleaved;
    // Goes frame by frame: channels {1, 2} and {3, 4} become 1, 3, 2, 4.
    for (size_t i = 0; i < frames; i++)
        for (const channel& c : channels) interleaved.push_back(c[i]);
    // The count is in frames, not samples: a stereo block passes 256 here although interleaved
    // holds 512 floats.
    sf_writef_float(file, interleaved.data(), sf_count_t(frames));
    sf_close(file);
}

// Both output streams go to fixed names in dir, so calls that share a dir share those two files;
// the tests compare the returned outcome instead of reading them.
qt::outcome analyze(const std::vector<std::string>& args, const std::string& dir) {
    qt::launch how;
    how.argv = {QUORVEL_BINARY_DIR "/bin/quorvel-analyze"};
    how.argv.insert(how.argv.end(), args.begin(), args.end());
    how.stdoutPath = dir + "/stdout";
    how.stderrPath = dir + "/stderr";
    return qt::runCapturing(how, 60s);
}

// A tone with two overtones whose strength follows `gains`, one per block.
channel harmonicTone(double hz, const std::vector<double>& gains) {
    channel samples;
    for (size_t k = 0; k < gains.size(); k++)
        for (int i = 0; i < blockFrames; i++) {
            // The sample index runs on across blocks (block 1 starts at 256), so a change of gain
            // brings no jump in phase.
            const double phase = 2 * M_PI * hz * double(k * blockFrames + size_t(i)) / 44100.0;
            samples.push_back(
                float(gains[k] * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase))));
        }
    return samples;
}

// One block of +level for half of each period and -level for the other.
channel squareBlock(float level, int period) {
    channel samples;
    // Every sample has magnitude level, even when the block ends inside a period, which is why the
    // expected amplitude is simply the level. The period should be even: 100 gives 50 samples up
    // and 50 down, while 256 frames hold two periods and 56 samples of a third.
    for (int i = 0; i < blockFrames; i++) samples.push_back((i % period) < period / 2 ? level : -level);
    return samples;
}

channel concat(std::vector<channel> parts) {
    channel all;
    for (const channel& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Pitch after each block, from aubio's YIN-FFT detector fed directly.
std::vector<float> barePitches(const std::vector<channel>& blocks) {
    // The window of 1024 samples spans four hops of 256, so each pitch also depends on the blocks
    // fed before it. One detector therefore takes all the blocks in order, and a fresh one is made
    // per call.
    aubio_pitch_t* detector = new_aubio_pitch("yinfft", 1024, blockFrames, 44100);
    aubio_pitch_set_unit(detector, "Hz");
    fvec_t* in = new_fvec(blockFrames);
    fvec_t* out = new_fvec(1);
    std::vector<float> pitches;
    for (const channel& b : blocks) {
        // A block must not exceed blockFrames, the length of the aubio vector it is copied into.
        std::copy(b.begin(), b.end(), in->data);
        aubio_pitch_do(detector, in, out);
        pitches.push_back(out->data[0]);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_pitch(detector);
    return pitches;
}

// Nine significant digits are enough to tell any two different floats apart, so comparing text
// compares the exact pitch.
std::string g9(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

TEST(quorvelAnalyze, onlyChannelZeroCounts) {
    const std::string dir = qt::scratchDir("analyze-channels");
    // Loud, then quiet (the pitch must hold), then loud again.
    std::vector<double> gains(10, 0.4);
    gains.insert(gains.end(), 8, 0.004);
    gains.insert(gains.end(), 12, 0.3);
    const channel left = harmonicTone(196, gains);
    const channel right = harmonicTone(1500, std::vector<double>(gains.size(), 0.5));
    // A negated copy of the right channel, so the four-channel file has content in every channel
    // that differs from the left one.
    std::vector<channel> flipped(1, right);
    for (float& s : flipped[0]) s = -s;

    writeWav(dir + "/mono.wav", {left});
    const qt::outcome mono = analyze({dir + "/mono.wav"}, dir);
    ASSERT_EQ(mono.status, 0) << mono.err;
    // One header line and one row per block: 10 + 8 + 12 gains make 31 line ends.
    EXPECT_EQ(std::count(mono.out.begin(), mono.out.end(), '\n'), 1 + long(gains.size()));
    // Matches a readout such as 195 or 196 for the 196 Hz tone. Without this check, a run that
    // found no pitch in any file would still pass the comparisons below.
    EXPECT_NE(mono.out.find(",pitch is : 19"), std::string::npos) << "the tone was not detected:\n" << mono.out;

    const std::vector<std::vector<channel>> wider = {{left, right}, {left, right, flipped[0], right}};
    for (const std::vector<channel>& channels : wider) {
        SCOPED_TRACE(std::to_string(channels.size()) + " channels");
        writeWav(dir + "/wide.wav", channels);
        const qt::outcome wide = analyze({dir + "/wide.wav"}, dir);
        EXPECT_EQ(wide.status, 0) << wide.err;
        // Compared as a whole, so a mixdown or a wrong channel stride would show in some row.
        EXPECT_EQ(wide.out, mono.out);
    }
}

// Two quiet blocks, two loud ones and a short tail that is not a block.
// The loud blocks' pitch is what aubio gives for them alone.
TEST(quorvelAnalyze, oneRowPerWholeBlockWithTheReadout) {
    const std::string dir = qt::scratchDir("analyze-rows");
    // At 44100 Hz these periods are 441 Hz and 882 Hz.
    const channel loud1 = squareBlock(0.5f, 100), loud2 = squareBlock(0.5f, 50);
    channel tail = squareBlock(0.9f, 40);
    // Louder than the rest but only 100 of 256 frames long, so a row for it would stand out.
    tail.resize(100);
    // The quiet level is 1/128, which a float holds exactly, so its amplitude prints as 0.0078125
    // with no rounding digits.
    writeWav(dir + "/rows.wav", {concat({channel(blockFrames, 0.f), squareBlock(0.0078125f, 64), loud1, loud2, tail})});

    // Only the loud blocks go in. Since the detector remembers earlier input, these values match
    // only if the program keeps the two quiet blocks from its own detector.
    const std::vector<float> pitches = barePitches({loud1, loud2});
    std::string expected = "block,amplitude,pitch,pitch_readout,amplitude_readout\n"
                           "0,0,0,pitch is : 0,amplitude is : 0.000\n"
                           "1,0.0078125,0,pitch is : 0,amplitude is : 0.008\n";
    // Rows 0 and 1 are the quiet blocks, so pitches[0] belongs to row 2. The int conversion
    // truncates as the readout does: 441.9 would read 441.
    for (size_t i = 0; i < pitches.size(); i++)
        expected += std::to_string(2 + i) + ",0.5," + g9(pitches[i]) + ",pitch is : " +
                    std::to_string(int(pitches[i])) + ",amplitude is : 0.500\n";

    const qt::outcome rows = analyze({dir + "/rows.wav"}, dir);
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out, expected);
    EXPECT_EQ(rows.err, "");
}

TEST(quorvelAnalyze, refusesWhatItCannotAnalyse) {
    const std::string dir = qt::scratchDir("analyze-errors");
    // A well-formed WAV with four whole blocks, so its sample rate is the reason left to refuse
    // it.
    writeWav(dir + "/48k.wav", {channel(4 * blockFrames, 0.5f)}, 48000);
    qt::writeFile(dir + "/notes.wav", "these are notes, not audio\n");
    const std::string usage = "usage: quorvel-analyze FILE";

    struct errorCase {
        std::vector<std::string> args;
        std::string begins; // the first line of standard error
        std::string mentions;
        bool oneLine;
    };
    const errorCase cases[] = {
        {{dir + "/48k.wav"}, "quorvel-analyze: " + dir + "/48k.wav: ", "48000", true},
        {{dir + "/missing.wav"}, "quorvel-analyze: " + dir + "/missing.wav: ", "No such file", true},
        {{dir}, "quorvel-analyze: " + dir + ": ", "directory", true},
        {{dir + "/notes.wav"}, "quorvel-analyze: " + dir + "/notes.wav: ", "not recognised", true},
        // Usage may go on with a few lines of help.
        {{}, usage, "", false},
        {{"--help"}, usage, "", false},
    };
    for (const errorCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0]);
        const qt::outcome result = analyze(c.args, dir);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(result.err.rfind(c.begins, 0), 0u) << result.err;
        // An empty string is found at position 0, so the usage cases pass here whatever the text
        // says.
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        if (c.oneLine) {
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

} // namespace
