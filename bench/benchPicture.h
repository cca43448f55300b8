// What the frame benchmarks show: the last block of a 440 Hz tone in the
// strip, and the readout quorvel gives after analysing the whole tone.
#pragma once

#include "blockIntake.h"

#include <cmath>
#include <vector>

// 16 blocks of a 440 Hz sine, peak 0.45, interleaved stereo; the right
// channel is the left one negated.
inline std::vector<float> benchTone() {
    constexpr int blocks = 16;
    std::vector<float> frames;
    for (int i = 0; i < blocks * blockFrames; i++) {
        const float left = 0.45f * std::sin(2.f * float(M_PI) * 440.f * float(i) / 44100.f);
        frames.push_back(left);
        frames.push_back(-left);
    }
    return frames;
}

// Each whole block of `frames` in turn, as the audio thread would hand it.
template <typename receiver>
void forEachBlock(std::vector<float>& frames, receiver&& receive) {
    const size_t blockSamples = size_t(blockFrames) * 2;
    for (size_t start = 0; start + blockSamples <= frames.size(); start += blockSamples)
        receive(frames.data() + start);
}
