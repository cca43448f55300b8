/*
 * Deinterleaves a block; a short one leaves the tail of left untouched.
 */
#include "blockIntake.h"

int takeLeftChannel(const float* input, int bufferSize, float* left) {
    const int frames = bufferSize < blockFrames ? bufferSize : blockFrames;
    for (int i = 0; i < frames; i++) left[i] = input[2 * i];
    return frames;
}
