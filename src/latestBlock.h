// Hands the latest analysed block from the audio thread to the drawing
// thread without a lock: a triple buffer. The writer fills its own slot and
// swaps it into the middle; the reader swaps the middle out when it is
// fresh. Neither ever waits, and a reader always sees one whole block with
// the results that came with it.
#pragma once

#include "blockIntake.h"

#include <atomic>

struct blockSnapshot {
    float left[blockFrames] = {};
    float pitch = 0.f;
    float amplitude = 0.f;
};

class latestBlock {
public:
    // Audio thread only.
    void publish(const float* left, float pitch, float amplitude);
    // Drawing thread only. Zeros until the first block is published.
    const blockSnapshot& latest();

private:
    static constexpr unsigned freshBit = 4;
    blockSnapshot slots[3];
    std::atomic<unsigned> middle{1};
    unsigned writing = 0;
    unsigned reading = 2;
};
