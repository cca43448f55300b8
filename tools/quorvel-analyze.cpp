// quorvel-analyze FILE: runs the live program's block intake and analyser
// over a WAV file and prints one CSV row per 256-frame block, with the
// readout the window would show after that block.
#include "aubioAnalyzer.h"
#include "blockIntake.h"
#include "readout.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int requiredRate = 44100;
constexpr int failure = 2;

int usage() {
    std::fputs("usage: quorvel-analyze FILE\n"
               "  Reads a 44100 Hz WAV file, cuts it into blocks of 256 frames (a short last\n"
               "  block is not analysed), and prints one CSV row per block on standard output:\n"
               "  block,amplitude,pitch,pitch_readout,amplitude_readout\n"
               "  Channel 0 is the left channel; a mono file's only channel is taken as left.\n"
               "  amplitude is the block's mean magnitude (not RMS); pitch is in hertz, 0 for none.\n"
               "Limits of the detector (the same as in the quorvel window):\n"
               "  below about 86 Hz two periods no longer fit in its 1024-sample window, so pitch\n"
               "  is 0 or wrong; a block whose amplitude is at or below 0.01 keeps the last pitch.\n"
               "Errors go to standard error as \"quorvel-analyze: FILE: cause\"; exit status 2\n"
               "for this text and for errors, 0 when the whole file was read. See quorvel-analyze(1).\n",
               stderr);
    return failure;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const char* path, const std::string& cause) {
    std::fprintf(stderr, "quorvel-analyze: %s: %s\n", path, cause.c_str());
    return failure;
}

// Lays channels 0 and 1 of a frame (channel 0 twice for mono) side by side,
// the shape of a live two-channel block.
void toStereo(const std::vector<float>& frames, int channels, std::vector<float>& stereo) {
    // The stride is the file's channel count: frame 3 starts at sample 3 in a mono file and at
    // sample 6 in a stereo one, and lands in stereo[6] and stereo[7] either way. Channels past the
    // second are dropped.
    for (int i = 0; i < blockFrames; i++) {
        const float* frame = &frames[size_t(i) * size_t(channels)];
        stereo[2 * size_t(i)] = frame[0];
        stereo[2 * size_t(i) + 1] = frame[channels > 1 ? 1 : 0];
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) return usage();
    const char* path = argv[1];

    // libsndfile opens a directory and then calls it an unknown format.
    struct stat status {};
    // A failing stat is not reported here: sf_open then meets the same path and supplies the
    // cause.
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) return fail(path, "is a directory");

    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    // There is no handle to ask after a failed open; a null one makes libsndfile give the error of
    // that open.
    if (!file) return fail(path, sf_strerror(nullptr));
    if (info.samplerate != requiredRate) {
        sf_close(file);
        return fail(path, "sample rate is " + std::to_string(info.samplerate) + " Hz; 44100 Hz is required");
    }

    aubioAnalyzer analyzer;
    analyzer.setup();
    // sf_readf_float counts frames, not samples, and stores one float per channel for each, so the
    // buffer grows with the channel count.
    std::vector<float> frames(size_t(blockFrames) * size_t(info.channels));
    std::vector<float> stereo(2 * size_t(blockFrames));
    float left[blockFrames] = {};

    std::puts("block,amplitude,pitch,pitch_readout,amplitude_readout");
    // A short read ends the loop, be it the end of the file or an error; 600 frames give blocks 0
    // and 1, and the last 88 are left out.
    for (long block = 0; sf_readf_float(file, frames.data(), blockFrames) == blockFrames; block++) {
        toStereo(frames, info.channels, stereo);
        // The inner call is an argument, so it has finished before processAudio starts on left.
        analyzer.processAudio(left, takeLeftChannel(stereo.data(), blockFrames, left));
        const std::string text = readoutText(analyzer.pitch, analyzer.amplitude);
        // The readout's two lines become two columns. Without a line break, npos + 1 would wrap to
        // 0 and both columns would repeat the whole text.
        const size_t lineBreak = text.find('\n');
        // Nine significant digits are enough to recover a float exactly.
        std::printf("%ld,%.9g,%.9g,%s,%s\n", block, double(analyzer.amplitude), double(analyzer.pitch),
                    text.substr(0, lineBreak).c_str(), text.substr(lineBreak + 1).c_str());
    }
    // Tells a read error from a plain end of file. It has to be fetched before sf_close ends the
    // handle; the rows printed so far stay on standard output.
    const int readError = sf_error(file);
    sf_close(file);
    if (readError) return fail(path, sf_error_number(readError));
    return 0;
}
