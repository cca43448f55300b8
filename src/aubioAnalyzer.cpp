#include "aubioAnalyzer.h"

#include <cmath>

namespace {
constexpr double levelThreshold = 0.01;
}

void aubioAnalyzer::setup() {
    amplitude = 0.f;
    pitch = 0.f;
    win_s = 1024;
    hop_s = win_s / 4;
    samplerate = 44100;
    mode = "Hz";
    type = "yinfft";
    in = new_fvec(hop_s);
    out = new_fvec(1);
    pitch_output = new_aubio_pitch(type, win_s, hop_s, samplerate);
    aubio_pitch_set_unit(pitch_output, mode);
}

aubioAnalyzer::~aubioAnalyzer() {
    if (pitch_output) del_aubio_pitch(pitch_output);
    if (out) del_fvec(out);
    if (in) del_fvec(in);
    if (in) aubio_cleanup();
}

void aubioAnalyzer::processAudio(float* buf, int bufSize) {
    const int n = bufSize < int(hop_s) ? bufSize : int(hop_s);
    if (n <= 0) {
        amplitude = 0.f; // an empty block carries no level
        return;
    }
    // The arithmetic is kept in these precisions on purpose: the level is
    // compared with the threshold exactly as it is displayed.
    float sum = 0.f;
    for (int i = 0; i < n; i++) {
        const float square = buf[i] * buf[i];
        sum = float(double(sum) + std::sqrt(double(square)));
        in->data[i] = buf[i];
    }
    amplitude = sum / float(n);
    if (double(amplitude) > levelThreshold) {
        aubio_pitch_do(pitch_output, in, out);
        pitch = out->data[0];
    }
}
